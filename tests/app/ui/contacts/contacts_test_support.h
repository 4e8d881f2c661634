#pragma once

#include "app/facetkit/toast.h"
#include "app/ui/contacts/contact_flow_calls.h"
#include "app/ui/chat/list/chat_list_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace contacts_test {

using testing_support::waitUntil;

// A page in a window with the stores of the chats fixture, fakes for the
// flows of other screens, and helpers to find and answer sheets.
class Fixture : public chats_test::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        corvane::resetContactFlowCalls();
        corvane::ContactFlowCalls calls = corvane::contactFlowCalls();
        calls.scanSupported = [] { return true; };
        calls.scanQr = [this](QWidget *, QString) -> QCoro::Task<std::optional<QString>> {
            ++scans;
            co_return scanned;
        };
        calls.isLoginText = [](const QString &text) { return text.startsWith(QStringLiteral("cvlogin:")); };
        calls.handleLogin = [this](QWidget *, corvane::IdentityKeys, QString text) -> QCoro::Task<void> {
            logins.append(text);
            co_return;
        };
        corvane::setContactFlowCalls(calls);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        corvane::resetContactFlowCalls();
        QGuiApplication::clipboard()->clear();
        ScreenFixture::TearDown();
    }

    corvane::IdentityKeys keys = chats_test::ownKeys();
    std::optional<QString> scanned;
    int scans = 0;
    QStringList logins;

    platform::ui::Route *top() const { return navigator->currentRoute(); }

    // A visible widget named `name` in the newest route, once it shows.
    template <typename T = QWidget>
    T *inTop(const QString &name, int ms = 3000) const
    {
        T *found = nullptr;
        waitUntil(
            [&] {
                found = top() ? top()->findChild<T *>(name) : nullptr;
                return found && found->isVisible();
            },
            ms);
        return found && found->isVisible() ? found : nullptr;
    }

    static void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }

    // Answers the confirmation sheet on top.
    bool answer(bool confirm)
    {
        auto *button = inTop<QAbstractButton>(confirm ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"));
        if (!button)
            return false;
        click(button);
        return true;
    }

    // Types a name into the rename sheet on top and confirms it.
    bool typeName(const QString &name)
    {
        auto *field = inTop<QLineEdit>(QStringLiteral("renameField"));
        if (!field)
            return false;
        field->setText(name);
        // As a person types: in the focused field, so Enter is the field's.
        QApplication::setActiveWindow(field->window());
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        return true;
    }

    // The messages of the toasts shown so far.
    QStringList toasts() const
    {
        QStringList out;
        for (const facetkit::AppToastPill *pill : window->findChildren<facetkit::AppToastPill *>())
            out.append(pill->message());
        return out;
    }

    QList<corvane::Contact> storedContacts() const
    {
        return testing_support::runSync(corvane::SecureStore::instance().loadContacts());
    }
};

} // namespace contacts_test
