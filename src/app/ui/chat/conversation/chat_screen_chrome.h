#pragma once

// What a chat screen shows around its message list and does with the
// user's keys and typing: the frame (header, wallpaper, drop target, the
// chat's text size), the composer and sending, Ctrl+F and Escape, the back
// guard of a pushed page, the move into the chats pane, editing and the
// hand-out bar's Copy and Share. Made once per screen, as its child.

#include "app/models/chat_message.h"
#include "app/ui/chat/conversation/chat_screen_frame.h"
#include "app/ui/chat/conversation/chat_screen_send.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace platform::ui {
class KeyHandlerRegistration;
}

namespace facetkit {
class VoiceRecordingOverlay;
}

namespace corvane {

class ChatScreen;
class SelectionBottomBar;
class ComposerAccessory;
class ComposerActionButton;
class ComposerActionController;

class ChatScreenChrome : public QObject, private SendSurface {
    Q_OBJECT
public:
    explicit ChatScreenChrome(ChatScreen *screen);
    ~ChatScreenChrome() override;

    // The chrome of `screen`, if it has one.
    static ChatScreenChrome *of(const ChatScreen *screen);
    // Ends a text selection inside a bubble of the newest live screen that
    // has one (shown or not), and gives that chat's composer the focus. False
    // when no screen has one (the Escape chain's step).
    static bool dismissTextSelection();

    ChatScreenFrame *frame() const { return m_frame; }
    ChatComposerPanel *composer() const { return m_composer; }
    // The action button's controller and the row over the composer.
    ComposerActionController *media() const { return m_media; }
    ComposerActionButton *actionButton() const { return m_actionButton; }
    ComposerAccessory *accessory() const { return m_accessory; }

    // The drop handler of the conversation's drop target: the items, in
    // order, are sealed for this chat or taken in as incoming files.
    void dropFiles(const DropDetails &details);
    // The send the composer's Enter and send button run.
    void send();
    void openSearch();
    void closeSearch();
    void openSearchHit(const QString &messageId);
    // Puts an outgoing message into the composer for editing.
    void startEditMessage(const ChatMessage &message);
    void cancelEditMessage();

    // For tests: the services a send uses (the application's by default).
    void setSendServices(SendServices services) { m_services = services; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // SendSurface.
    QString composerText() const override;
    bool isSending() const override;
    void setSending(bool sending) override;
    std::optional<ChatMessage> editing() const override;
    void cancelEdit() override;
    void sendFinished() override;
    void showEncryptionError(const QString &errorText) override;

    void refresh();
    void setUpMedia();
    void updateVoiceOverlay();
    bool onHardwareKey(const platform::ui::KeyEvent &event);
    void installBackGuard();
    void maybeMigrate();

    QPointer<ChatScreen> m_screen;
    ChatScreenFrame *m_frame;
    ChatComposerPanel *m_composer;
    SelectionBottomBar *m_selectionBar = nullptr;
    ComposerActionController *m_media = nullptr;
    ComposerActionButton *m_actionButton = nullptr;
    ComposerAccessory *m_accessory = nullptr;
    QPointer<facetkit::VoiceRecordingOverlay> m_overlay;
    std::unique_ptr<platform::ui::KeyHandlerRegistration> m_keys;
    PaneMigration m_migration;
    SendServices m_services;
    bool m_guardInstalled = false;
};

// Gives `screen` its chrome.
ChatScreenChrome *installChatScreenChrome(ChatScreen *screen);

} // namespace corvane
