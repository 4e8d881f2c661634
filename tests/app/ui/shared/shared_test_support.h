#pragma once

#include "app/facetkit/toast.h"
#include "app/l10n/locale_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace shared_test {

// A window whose root navigator shows one page, the context the actions
// are called from, in the interface language `locale`.
class Window {
public:
    explicit Window(const QString &locale = QStringLiteral("en"))
        : scope(QLocale(locale))
    {
        platform::ui::Navigator::setAnimationsEnabled(false);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new platform::ui::Navigator;
        layout->addWidget(root);
        page = new QWidget;
        new QVBoxLayout(page);
        root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, page));
        window->resize(800, 700);
        window->show();
        settle();
    }
    ~Window()
    {
        window.reset();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The messages of the toasts the window shows.
    QStringList toasts() const
    {
        QStringList out;
        for (const facetkit::AppToastPill *pill : window->findChildren<facetkit::AppToastPill *>())
            out << pill->message();
        return out;
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        for (T *widget : window->findChildren<T *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    QAbstractButton *button(const QString &label) const
    {
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
            if (b->isVisible() && (b->text() == label || b->accessibleName() == label))
                return b;
        }
        return nullptr;
    }

    testing_support::UiStateGuard ui;
    corvane::LocaleScope scope;
    std::unique_ptr<QWidget> window;
    platform::ui::Navigator *root = nullptr;
    QWidget *page = nullptr;
};

// The look of a picture taken for a person to look at: `theme` "light" or
// "dark", the text at `scale`, and the direction of the interface language
// `locale` (Arabic right to left) on `window`.
inline void dressForPicture(QWidget *window, const char *theme, double scale, const char *locale)
{
    platform::ui::Theme::instance().setBrightness(QByteArray(theme) == "dark" ? platform::ui::Brightness::dark
                                                                              : platform::ui::Brightness::light);
    window->setLayoutDirection(QByteArray(locale) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    platform::ui::TextScale::setFactor(window, scale);
}

} // namespace shared_test
