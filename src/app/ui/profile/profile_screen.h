#pragma once

#include "app/crypto/identity_keys.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;

namespace corvane {

class ContactSheetLayout;

// The user's own address card: the display name as its title (or "My
// profile"), the QR code of the address with the name, the address, its
// digits and four actions (send a message to oneself, edit the name, share
// the address, log out). `isOwn` draws the own-card code (error correction
// Q, the "Me" badge); otherwise it is drawn like a contact's.
//
// The name follows the profile revision: a name stored anywhere shows at
// once.
class ProfileDetailsContent : public QWidget {
    Q_OBJECT
public:
    ProfileDetailsContent(IdentityKeys keys, bool showClose, bool isOwn, std::function<void()> onSendMessage,
                          QWidget *parent = nullptr);

    // The trimmed display name; none when blank.
    const std::optional<QString> &displayName() const { return m_name; }
    QString qrText() const;
    QString shareText() const;
    ContactSheetLayout *card() const { return m_card; }
    // Replaces the send-message action (a popup that closes itself first).
    void setSendMessageAction(std::function<void()> action) { m_onSendMessage = std::move(action); }

    // The actions, as the chips run them.
    QCoro::Task<void> editName();
    void share();
    QCoro::Task<void> logOut();

private:
    void loadName();
    void rebuild();

    IdentityKeys m_keys;
    bool m_showClose;
    bool m_isOwn;
    std::function<void()> m_onSendMessage;
    std::optional<QString> m_name;
    ContactSheetLayout *m_card = nullptr;
};

// The page form of the card: a scrolling list holding one
// ProfileDetailsContent with the same fields (the shell's Profile tab and
// profile popup, a chat's notes preview, the settings' profile pane).
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    ProfileScreen(IdentityKeys keys, bool showClose, bool isOwn, std::function<void()> onSendMessage,
                  QWidget *parent = nullptr);

    ProfileDetailsContent *content() const { return m_content; }

    // In a popup that fits its page, as tall as the card and its padding
    // (the page scrolls when it is given less); elsewhere a page that takes
    // the room its screen gives it.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    QScrollArea *m_scroll = nullptr;
    ProfileDetailsContent *m_content = nullptr;
};

} // namespace corvane
