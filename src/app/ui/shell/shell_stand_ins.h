#pragma once

// Stand-ins until the real ones land: the manual update check's flag, the
// profile page and the settings page. Each has its real name and signature
// and does the least.

#include "app/crypto/identity_keys.h"
#include "platform/core/observable.h"

#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane {

// Stand-in until the real one lands: raised while the settings' manual
// update check and its result sheet run.
platform::Observable<bool> &manualUpdateCheckActive();

// Stand-in until the real one lands: the tab's title; it keeps the actions
// the shell hands it.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(bool flag, IdentityKeys keys, std::function<void()> onSendMessage,
                   std::function<void()> onOpenContacts, std::function<void(const QString &)> onOpenChat,
                   QWidget *parent = nullptr);

    const std::function<void()> &onSendMessage() const { return m_onSendMessage; }
    const std::function<void()> &onOpenContacts() const { return m_onOpenContacts; }
    const std::function<void(const QString &)> &onOpenChat() const { return m_onOpenChat; }

private:
    std::function<void()> m_onSendMessage;
    std::function<void()> m_onOpenContacts;
    std::function<void(const QString &)> m_onOpenChat;
};

} // namespace corvane
