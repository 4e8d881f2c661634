#pragma once

#include "app/services/vault_test_support.h"
#include "app/l10n/locale_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace onboarding_test {

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;

// A vault of its own (keychain, preferences, clock), the English catalog,
// no animations, and a window whose root navigator the screens run on.
class OnboardingTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        vault_test::VaultTest::SetUp();
        locale = std::make_unique<corvane::LocaleScope>(QLocale(QStringLiteral("en")));
        Navigator::setAnimationsEnabled(false);
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        window.reset();
        settle();
        QGuiApplication::clipboard()->clear();
        locale.reset();
        vault_test::VaultTest::TearDown();
    }

    // Shows `page` as the only route of a new window's root navigator.
    Navigator *showPage(QWidget *page, QSize size = {480, 800})
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new Navigator;
        layout->addWidget(root);
        root->pushRoute(new Route(RouteKind::page, page));
        window->resize(size);
        window->show();
        settle();
        return root;
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Runs the event loop until `condition` holds (the worker and the
    // store answer on later turns).
    static bool waitFor(const std::function<bool()> &condition)
    {
        return testing_support::waitUntil(condition, 15000);
    }

    static void click(QAbstractButton *button)
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // The widget of type T shown on the current route of the root
    // navigator or of any navigator inside it, newest first.
    template <typename T>
    T *shown() const
    {
        const QList<T *> all = window ? window->findChildren<T *>() : QList<T *>();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            Route *route = Route::of(*it);
            if (route && route->isActive() && (*it)->isVisible())
                return *it;
        }
        return nullptr;
    }

    testing_support::UiStateGuard uiState;
    std::unique_ptr<corvane::LocaleScope> locale;
    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
};

} // namespace onboarding_test
