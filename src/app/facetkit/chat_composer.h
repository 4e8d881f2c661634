#pragma once

#include "app/facetkit/style_composer.h"

#include "platform/ui/key_dispatcher.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPlainTextEdit;
class QScrollBar;
class QVBoxLayout;

namespace platform::ui {
class TextController;
}

namespace facetkit {

class ComposerIconButton;
class ComposerSendCircle;
class VoiceRecordingOverlay;

// What a key typed into the composer's field does.
enum class ComposerKeyAction {
    send,     // run onSend
    newline,  // replace the selection by one line break
    swallow,  // consume the key without effect
    hook,     // ask the owner's key hook; the field gets the key when it declines
};

// The composer's key rule. Return and keypad Enter are both Enter: a release
// or a repeat of it is swallowed; a press with Shift, Control or Meta makes
// a new line; any other press sends, unless a send is running (swallowed).
// Alt and the keypad flag are no modifiers here, so Alt+Enter sends.
ComposerKeyAction composerKeyAction(int key, Qt::KeyboardModifiers modifiers, platform::ui::KeyPhase phase,
                                    bool busy);

// The message input row at the bottom of the chat: an emoji button, a
// multi-line field, an attach button and the send circle (or the chat
// screen's action button) at the row's end; a header above the row and the
// voice-recording overlay over it when given. The composer creates its field
// and hands it out with a text controller; the owning screen drives both and
// lays its spell-check underline on the field's document. The row grows with
// the text from 48 to 200 and then scrolls.
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // Sees every key but Enter; true when it handled the key.
    using KeyHook = std::function<bool(QWidget *field, const platform::ui::KeyEvent &event)>;

    explicit ChatComposer(const ChatComposerStyle &style = st::chatComposer(), QWidget *parent = nullptr);
    ~ChatComposer() override;

    QPlainTextEdit *field() const { return m_field; }
    platform::ui::TextController *controller() const { return m_controller; }

    void setHint(const QString &hint);
    void setCanSend(bool canSend);
    bool canSend() const { return m_canSend; }
    void setOnSend(Action action) { m_onSend = std::move(action); }
    // A send is running: the send circle spins and takes no presses, the
    // emoji and attach buttons are disabled, Enter sends nothing.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setOnEmoji(Action action);
    void setEmojiTooltip(const QString &tooltip);
    void setOnAttach(Action action);
    void setAttachTooltip(const QString &tooltip);
    void setSendTooltip(const QString &tooltip);
    // The icon of the send circle, by name (the owning screen passes the
    // upward arrow).
    void setSendIcon(const QString &iconName);
    // Shown in the send circle's place; null brings the circle back. The
    // composer keeps a button it was given as its child, hidden while
    // another or none is set, so the owning screen may set it again.
    void setActionButton(QWidget *button);
    QWidget *actionButton() const { return m_actionButton; }
    // Laid over the whole input row; null removes it (deleted later).
    void setVoiceOverlay(VoiceRecordingOverlay *overlay);
    VoiceRecordingOverlay *voiceOverlay() const { return m_overlay; }
    // Shown above the input row with a thin line below it; null removes it.
    void setHeader(QWidget *header);
    QWidget *header() const { return m_header; }
    void setKeyHook(KeyHook hook) { m_keyHook = std::move(hook); }

    // Whether the border is drawn in the focus colour now.
    bool showsFocusBorder() const;
    // The pieces of the row, for the owning screen's layout and for tests.
    QWidget *inputRow() const { return m_row; }
    QWidget *emojiButton() const;
    QWidget *attachButton() const;
    QWidget *sendButton() const;
    // The send circle's fill now, and whether it spins.
    QColor sendFillColor() const;
    bool sendShowsSpinner() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void insertNewline();
    void send();
    void updateFieldHeight();
    void showContextMenu(const QPoint &pos);
    void placeOverlay();
    void placeScrollBar();
    void followTextDirection();
    void applyFieldColors();
    void detachKeyFilter();

    const ChatComposerStyle &m_style;
    QPlainTextEdit *m_field = nullptr;
    QScrollBar *m_scrollBar = nullptr;
    platform::ui::TextController *m_controller = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_slotLayout = nullptr;
    ComposerIconButton *m_emoji = nullptr;
    ComposerIconButton *m_attach = nullptr;
    ComposerSendCircle *m_send = nullptr;
    QPointer<QWidget> m_actionButton;
    QPointer<QWidget> m_header;
    QPointer<VoiceRecordingOverlay> m_overlay;
    Action m_onSend;
    Action m_onEmoji;
    Action m_onAttach;
    KeyHook m_keyHook;
    bool m_canSend = false;
    bool m_busy = false;
};

} // namespace facetkit
