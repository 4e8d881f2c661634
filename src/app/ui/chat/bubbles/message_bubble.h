#pragma once

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/ui/chat/conversation/chat_screen_style.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace facetkit {
class BubbleSelectionArea;
class MessageTextView;
}

namespace corvane {

class MediaBubble;
class SelectionCheckIndicator;

// The hand-out bar of the one outgoing text that waits to be handed out by
// hand. An empty action draws its button disabled.
struct BubbleHandoff {
    QString chipTitle;
    QString copyLabel;
    std::function<void()> onCopy;
    QString shareLabel;
    std::function<void()> onShare;
    std::function<void()> onCompanion;
    QString companionLabel;
};

// The hand-out state an outgoing text shows beside its time.
enum class BubbleStatus { none, pending, handedOff, delivered };

// What a bubble is drawn as.
enum class BubbleKind { text, jumboEmoji, file };

// Fill of an outgoing bubble: the accent laid over the incoming fill.
QColor outgoingBubbleColor(platform::ui::Brightness brightness,
                           const MessageBubbleStyle &style = st::messageBubble());
QColor incomingBubbleColor(platform::ui::Brightness brightness,
                           const MessageBubbleStyle &style = st::messageBubble());
// Black at 87 % on a fill whose relative luminance is above 0.5, else white.
QColor bubbleTextColor(const QColor &fill, const MessageBubbleStyle &style = st::messageBubble());
// The local time as HH:mm, ASCII digits, 24 hours.
QString formatBubbleTime(const QDateTime &time);
// The time a bubble shows: the sent time when the message has one.
QDateTime bubbleTime(const ChatMessage &message);

BubbleKind bubbleKind(const ChatMessage &message);
// Only outgoing texts outside the notes chat carry a status.
BubbleStatus bubbleStatus(const ChatMessage &message, bool notes);
// Whether the bubble takes the width it is given (up to its limit) rather
// than shrinking to its content: a markdown table or list, an image or a
// video, jumbo emoji.
bool bubbleFillsWidth(const ChatMessage &message);
// The widest a bubble may be in a list `available` wide.
int bubbleWidthLimit(const ChatMessage &message, int available, const MessageBubbleStyle &style = st::messageBubble());

struct MessageBubbleFields {
    ChatMessage message;
    std::optional<BubbleHandoff> handoff;
    std::optional<int> flashToken;
    bool notes = false; // the chat is the notes chat
    QString peer;
    // The user's keys: an image, audio or video file shows inline only
    // with them.
    std::optional<IdentityKeys> keys;
    std::function<void()> onMenu;
    std::function<void()> onTap; // a plain file's tap; else a tap opens the menu
    bool selecting = false;
    bool selected = false;
    std::function<void()> onEnterSelection;
    std::function<void()> onToggleSelected;
    std::function<void(const QString &text)> onTextSelected;
    // A search hit: nothing inside takes input; any tap runs this.
    std::function<void()> onSearchHit;
};

// One message of a chat as a row of the message list: the bubble on the
// outgoing or the incoming side (mirrored in right-to-left), the selection
// check before it while selecting, and the taps, long presses and right
// clicks routed to the fields' actions.
class MessageBubble : public QWidget {
    Q_OBJECT
public:
    explicit MessageBubble(MessageBubbleFields fields, QWidget *parent = nullptr,
                           const MessageBubbleStyle &style = st::messageBubble());
    ~MessageBubble() override;

    const MessageBubbleFields &fields() const { return m_fields; }
    // Rebuilds the content only when what it draws changed.
    void setFields(MessageBubbleFields fields);

    BubbleKind kind() const { return m_kind; }
    QWidget *body() const { return m_body; }
    QColor fillColor() const;
    QColor textColor() const;
    // Parts a test or the screen looks at; null where the kind has none.
    facetkit::MessageTextView *textView() const { return m_textView; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *statusIcon() const { return m_statusIcon; }
    QLabel *editedLabel() const { return m_editedLabel; }
    QLabel *jumboLabel() const { return m_jumboLabel; }
    QWidget *handoffBar() const { return m_handoffBar; }
    SelectionCheckIndicator *check() const { return m_check; }
    MediaBubble *media() const { return m_media; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Geometry {
        QRect check;
        QRect body;
    };
    Geometry geometryFor(int width) const;
    int bodyWidthFor(int available) const;
    void rebuild();
    // The content of each kind, added to the body's column.
    void buildTextBody(QWidget *content, QVBoxLayout *column);
    void buildJumboBody(QWidget *content, QVBoxLayout *column);
    void buildMediaBody(QWidget *content, QVBoxLayout *column);
    void buildFileBody(QWidget *content, QVBoxLayout *column);
    QWidget *buildTimeRow(QWidget *owner);
    void addFooter(QWidget *owner, QVBoxLayout *into);
    void addNote(QWidget *content, QVBoxLayout *column);
    void render(); // fonts and colours of the moment
    void watch(QWidget *widget);
    void applySelectionMode();
    void pressTap(QObject *watched, const QPoint &globalPos);
    void onLongPress();
    bool insideBody(QObject *watched) const;

    const MessageBubbleStyle &m_style;
    MessageBubbleFields m_fields;
    BubbleKind m_kind = BubbleKind::text;
    bool m_table = false;
    bool m_fillsWidth = false;
    qreal m_renderedScale = 0;
    QWidget *m_body = nullptr;
    facetkit::MessageTextView *m_textView = nullptr;
    facetkit::BubbleSelectionArea *m_selectionArea = nullptr;
    facetkit::MessageTextView *m_noteView = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_editedLabel = nullptr;
    QLabel *m_jumboLabel = nullptr;
    QWidget *m_handoffBar = nullptr;
    MediaBubble *m_media = nullptr;
    SelectionCheckIndicator *m_check = nullptr;
    QTimer *m_longPress;
    QPoint m_pressAt;
    QPointer<QObject> m_pressedOn;
    bool m_pressActive = false;
    bool m_longPressFired = false;
};

} // namespace corvane
