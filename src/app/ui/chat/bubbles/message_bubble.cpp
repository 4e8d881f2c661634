/*
 * Shows one chat message as a full-width row: a rounded body on the sender's side, with a
 * selection mark beside it while messages are being picked. setFields compares the new content
 * with the old and either rebuilds the body or just reapplies the selection state. rebuild creates
 * the child widgets for the message's kind, render then gives them fonts, colours and marked-up
 * text, and geometryFor places the result for both measuring and layout. An event filter on the
 * row and its children turns presses into taps, long presses and menu requests, which go out
 * through the callbacks in m_fields. Build, render and selection mode must run in that order,
 * since each relies on what the one before set up.
 */
#include "app/ui/chat/bubbles/message_bubble.h"

#include "app/ui/chat/bubbles/bubble_flash.h"

#include "app/facetkit/icons.h"
#include "app/facetkit/jumbo_emoji.h"
#include "app/facetkit/markdown/message_markdown.h"
#include "app/facetkit/markdown/message_text_span.h"
#include "app/facetkit/markdown/message_text_view.h"
#include "app/facetkit/text_selection.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/ui/shared/file_size.h"
#include "app/ui/shared/chat_pills.h"
#include "app/ui/chat/bubbles/media_bubble.h"
#include "app/ui/chat/media/media_preview.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/bidi_text.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace corvane {

using platform::ui::Brightness;
using platform::ui::TextScale;
using platform::ui::Theme;

namespace {

// A label of at most `lines` lines, the last cut with an ellipsis.
class LinesLabel : public QWidget {
public:
    // The height follows from the width through wrapping, so the size policy must say so or a
    // layout would not ask heightForWidth. The text is painted by hand, which is why the
    // accessible name has to be set separately.
    LinesLabel(const QString &text, int lines, QWidget *parent = nullptr)
        : QWidget(parent), m_text(text), m_lines(lines)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(text);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // Counts the lines that paintEvent would draw at this width, so measuring and painting agree.
    // An empty text or a width of zero gives no lines and thus a height of 0.
    int heightForWidth(int width) const override { return int(layoutLines(width).size()) * fontMetrics().height(); }
    QSize sizeHint() const override
    {
        // The width of the whole text on one line; the extra pixel keeps rounding in the text
        // layout from wrapping its last word.
        const int ideal = fontMetrics().horizontalAdvance(m_text) + 1;
        return {ideal, heightForWidth(ideal)};
    }
    // A minimum width of 0 lets a long name be squeezed and cut instead of forcing the bubble
    // wider.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        int y = 0;
        // A file name reads in its own direction, whatever the layout's.
        const bool rtlText = m_text.isRightToLeft();
        painter.setLayoutDirection(rtlText ? Qt::RightToLeft : Qt::LeftToRight);
        // visualAlignment turns the leading side into a fixed left or right taken from the
        // widget's direction. The painter's direction, set from the text, then orders the
        // characters without moving the line to the other edge.
        const Qt::Alignment start = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading);
        for (const QString &line : layoutLines(width())) {
            painter.drawText(QRect(0, y, width(), fontMetrics().height()), int(start | Qt::AlignVCenter), line);
            y += fontMetrics().height();
        }
    }
    void changeEvent(QEvent *event) override
    {
        // The wrapping and the line height both depend on the font, so the layout must ask for the
        // size again.
        if (event->type() == QEvent::FontChange)
            updateGeometry();
        QWidget::changeEvent(event);
    }

private:
    // Wraps the text afresh on each call, as nothing is cached. It returns at most m_lines
    // strings, each drawn on its own by paintEvent.
    QStringList layoutLines(int width) const
    {
        QStringList out;
        if (m_text.isEmpty() || width <= 0)
            return out;
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        while (out.size() < m_lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // On the last permitted line with text still left over, everything from the line's
            // start is elided, not just the part that fitted, since otherwise no ellipsis would
            // appear. With two lines and 40 characters of which 18 fit per line, the second line
            // starts at 18 and ends at 36, short of 40, so characters 18 to 39 go to elidedText.
            if (out.size() + 1 == m_lines && line.textStart() + line.textLength() < m_text.size()) {
                out << fontMetrics().elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width);
                break;
            }
            out << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

    QString m_text;
    int m_lines;
    QColor m_color;
};

// One action of the hand-out bar: an icon and, when given, a label, drawn
// centred in a colour worked out when it paints.
class BarButton : public QAbstractButton {
public:
    // The colour comes as a function and is asked at paint time, so a theme change needs a repaint
    // and no new button. The style is kept by reference and must outlive the button.
    BarButton(QString icon, QString label, std::function<QColor()> color, const MessageBubbleStyle &style,
              QWidget *parent = nullptr)
        : QAbstractButton(parent), m_icon(std::move(icon)), m_color(std::move(color)), m_style(style)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // A button without a label gets no accessible name here; whoever creates it has to set
        // one, as the hand-out bar does for its last button.
        if (!label.isEmpty()) {
            setAccessibleName(label);
            TextScale::setTextRole(this, style.barLabelRole, style.barLabelWeight);
        }
    }
    QSize sizeHint() const override
    {
        const int label = text().isEmpty() ? 0 : m_style.barIconGap + fontMetrics().horizontalAdvance(text());
        return {m_style.barIconSize + label + 16, m_style.barHeight};
    }
    QSize minimumSizeHint() const override { return {m_style.barIconSize + 8, m_style.barHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_color();
        if (!isEnabled())
            color = facetkit::faded(color, m_style.disabledAlpha);
        if (isDown()) {
            painter.fillRect(rect(), facetkit::faded(color, m_style.ruleAlpha / 2));
        }
        const int iconSize = m_style.barIconSize;
        const QPixmap pixmap = facetkit::iconPixmap(m_icon, iconSize, color, layoutDirection(), devicePixelRatioF());
        // Leaves 4 px free on each side. With a width of 100, an 18 px icon and a 6 px gap, the
        // label may take 92 - 18 - 6 = 68 px before it is elided; qMax keeps a very narrow button
        // from asking for a negative width.
        const int room = width() - 8;
        QString label = text();
        int labelWidth = 0;
        if (!label.isEmpty()) {
            label = fontMetrics().elidedText(label, Qt::ElideRight, qMax(0, room - iconSize - m_style.barIconGap));
            labelWidth = fontMetrics().horizontalAdvance(label);
        }
        const int total = iconSize + (label.isEmpty() ? 0 : m_style.barIconGap + labelWidth);
        // Icon, gap and label are centred as one block in left-to-right coordinates. visualRect
        // mirrors both rectangles afterwards, which puts the icon to the right of its label in a
        // right-to-left layout.
        int x = (width() - total) / 2;
        const QRect iconRect(x, (height() - iconSize) / 2, iconSize, iconSize);
        const QRect labelRect(x + iconSize + m_style.barIconGap, 0, labelWidth, height());
        painter.drawPixmap(QStyle::visualRect(layoutDirection(), rect(), iconRect), pixmap);
        if (!label.isEmpty()) {
            painter.setPen(color);
            painter.drawText(QStyle::visualRect(layoutDirection(), rect(), labelRect), Qt::AlignCenter, label);
        }
    }

private:
    QString m_icon;
    std::function<QColor()> m_color;
    const MessageBubbleStyle &m_style;
};

// The hairline above the bar and between its buttons.
class HandoffBar : public QWidget {
public:
    // Builds three buttons in a row: two that share the free width and an icon-only one of fixed
    // width. The actions are taken at construction and handoff itself is not kept.
    HandoffBar(const BubbleHandoff &handoff, std::function<QColor()> color, const MessageBubbleStyle &style,
               QWidget *parent = nullptr)
        : QWidget(parent), m_color(std::move(color)), m_style(style)
    {
        auto *row = new QHBoxLayout(this);
        // The 1 px top margin and the 1 px spacing leave room for the lines drawn in paintEvent;
        // the buttons would otherwise cover them. The fixed height below includes the same extra
        // pixel.
        row->setContentsMargins(0, 1, 0, 0);
        row->setSpacing(1);
        auto add = [&](BarButton *button, const std::function<void()> &action, int stretch) {
            // An absent action leaves its button visible but disabled, so the bar keeps its shape.
            // A present one is copied into the connection and lives as long as the button.
            button->setEnabled(bool(action));
            if (action)
                connect(button, &QAbstractButton::clicked, button, [action] { action(); });
            row->addWidget(button, stretch);
            m_buttons << button;
        };
        add(new BarButton(QStringLiteral("content_copy"), handoff.copyLabel, m_color, style), handoff.onCopy, 1);
        add(new BarButton(QStringLiteral("share"), handoff.shareLabel, m_color, style), handoff.onShare, 1);
        auto *companion = new BarButton(QStringLiteral("chat_bubble_outline"), QString(), m_color, style);
        companion->setFixedWidth(style.companionWidth);
        companion->setToolTip(platform::ui::plainToolTip(handoff.companionLabel));
        companion->setAccessibleName(handoff.companionLabel);
        add(companion, handoff.onCompanion, 0);
        setFixedHeight(style.barHeight + 1);
    }
    QList<QAbstractButton *> buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPen pen(facetkit::faded(m_color(), m_style.ruleAlpha));
        pen.setWidthF(m_style.ruleWidth);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
        // One line fewer than there are buttons. The next button lies to the left in a
        // right-to-left layout, so the line is drawn at the left edge there and at the right edge
        // otherwise.
        for (int i = 0; i + 1 < m_buttons.size(); ++i) {
            const QRect r = m_buttons[i]->geometry();
            const qreal x = layoutDirection() == Qt::RightToLeft ? r.left() - 0.5 : r.right() + 0.75;
            painter.drawLine(QPointF(x, 1), QPointF(x, height()));
        }
    }

private:
    std::function<QColor()> m_color;
    const MessageBubbleStyle &m_style;
    QList<QAbstractButton *> m_buttons;
};

// The round badge of a plain file.
class FileBadge : public QWidget {
public:
    // The text colour is passed as a function and read when painting, so the badge follows the
    // theme. It colours the icon of an outgoing file; an incoming one uses the accent for both
    // circle and icon.
    FileBadge(bool outgoing, std::function<QColor()> text, const MessageBubbleStyle &style, QWidget *parent = nullptr)
        : QWidget(parent), m_outgoing(outgoing), m_text(std::move(text)), m_style(style)
    {
        setFixedSize(style.fileBadge, style.fileBadge);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = m_style.palette.accent.color();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_outgoing ? QColor::fromRgba(m_style.outgoingBadge)
                                    : facetkit::faded(accent, m_style.incomingBadgeAlpha));
        painter.drawEllipse(rect());
        const int icon = m_style.fileIcon;
        painter.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
                           facetkit::iconPixmap(QStringLiteral("description"), icon, m_outgoing ? m_text() : accent,
                                                layoutDirection(), devicePixelRatioF()));
    }

private:
    bool m_outgoing;
    std::function<QColor()> m_text;
    const MessageBubbleStyle &m_style;
};

// The format is set before the text because QLabel by default guesses whether a string is rich
// text. A message or label containing tags is thus shown letter for letter.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Decides whether setFields has to rebuild. Two functions cannot be compared, so for callbacks it
// counts whether they are set, which is what enables a button or makes the row a search hit.
// Selection and flash state are left out because setFields applies them without a rebuild.
bool sameContent(const MessageBubbleFields &a, const MessageBubbleFields &b)
{
    const bool handoffSame = a.handoff.has_value() == b.handoff.has_value() &&
                             (!a.handoff || (a.handoff->chipTitle == b.handoff->chipTitle &&
                                             a.handoff->copyLabel == b.handoff->copyLabel &&
                                             a.handoff->shareLabel == b.handoff->shareLabel &&
                                             a.handoff->companionLabel == b.handoff->companionLabel &&
                                             bool(a.handoff->onCopy) == bool(b.handoff->onCopy) &&
                                             bool(a.handoff->onShare) == bool(b.handoff->onShare) &&
                                             bool(a.handoff->onCompanion) == bool(b.handoff->onCompanion)));
    return a.message == b.message && a.notes == b.notes && handoffSame &&
           bool(a.onSearchHit) == bool(b.onSearchHit);
}

} // namespace

QColor incomingBubbleColor(Brightness brightness, const MessageBubbleStyle &style)
{
    return style.palette.incoming(brightness);
}

QColor outgoingBubbleColor(Brightness brightness, const MessageBubbleStyle &style)
{
    return style.palette.outgoing(brightness);
}

QColor bubbleTextColor(const QColor &fill, const MessageBubbleStyle &style)
{
    return style.palette.textOn(fill);
}

// Pads both numbers to two digits on a 24-hour clock: five past nine in the morning becomes
// "09:05". The time is converted to the local zone first.
QString formatBubbleTime(const QDateTime &time)
{
    const QTime local = time.toLocalTime().time();
    return QStringLiteral("%1:%2").arg(local.hour(), 2, 10, QLatin1Char('0')).arg(local.minute(), 2, 10, QLatin1Char('0'));
}

// Prefers sentAt, converted to local time, and falls back to the message's own at when there is
// none.
QDateTime bubbleTime(const ChatMessage &message)
{
    return message.sentAt ? message.sentAt->toLocalTime() : message.at;
}

// The file test comes first because a file's text is its note: a file whose note is a single emoji
// stays a file.
BubbleKind bubbleKind(const ChatMessage &message)
{
    if (message.isFile())
        return BubbleKind::file;
    return facetkit::isJumboEmojiText(message.text) ? BubbleKind::jumboEmoji : BubbleKind::text;
}

// Notes, incoming messages and files carry no tick at all. Delivered is tested before handed off,
// so a message with both marks shows the further state.
BubbleStatus bubbleStatus(const ChatMessage &message, bool notes)
{
    if (notes || !message.outgoing || message.isFile())
        return BubbleStatus::none;
    if (message.delivered)
        return BubbleStatus::delivered;
    return message.handedOff ? BubbleStatus::handedOff : BubbleStatus::pending;
}

// Tells which contents take the full permitted width instead of shrinking to fit. For files the
// name alone decides: images and videos fill, audio and other files do not, and a note's text is
// not looked at.
bool bubbleFillsWidth(const ChatMessage &message)
{
    if (message.isFile()) {
        const MediaKind kind = mediaKindOfName(message.fileName);
        return kind == MediaKind::image || kind == MediaKind::video;
    }
    return facetkit::MessageMarkdown::containsTable(message.text) ||
           facetkit::MessageMarkdown::containsList(message.text) || facetkit::isJumboEmojiText(message.text);
}

namespace {

// The role is stored on the view as a property because no text or font is set here; render reads
// it back whenever the theme or the text scale changes.
facetkit::MessageTextView *markdownView(TextRole role, QWidget *owner)
{
    auto *view = new facetkit::MessageTextView(owner);
    view->setProperty("bubbleRole", int(role));
    return view;
}

// Takes a share of the available width, rounded down, and caps it at maxWidth. With a factor of
// 0.8 and a cap of 480, 400 px give 320 and 700 px give 480 instead of 560. The result is never
// negative.
int widthLimitFor(bool table, int available, const MessageBubbleStyle &style)
{
    const int limit = int(std::floor(available * (table ? style.tableWidthFactor : style.widthFactor)));
    return qMax(0, qMin(limit, style.maxWidth));
}

} // namespace

// Applies the same limit as the bubble's own layout, but searches the text for a table on each
// call, while bodyWidthFor uses the answer stored by rebuild.
int bubbleWidthLimit(const ChatMessage &message, int available, const MessageBubbleStyle &style)
{
    return widthLimitFor(!message.isFile() && facetkit::MessageMarkdown::containsTable(message.text), available,
                         style);
}

// Connects the triggers first, then builds the content. The flash comes last because it works on
// m_body, which does not exist before rebuild.
MessageBubble::MessageBubble(MessageBubbleFields fields, QWidget *parent, const MessageBubbleStyle &style)
    : QWidget(parent), m_style(style), m_fields(std::move(fields)), m_longPress(new QTimer(this))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(m_style.longPressMs);
    connect(m_longPress, &QTimer::timeout, this, &MessageBubble::onLongPress);
    // A new theme alters colours but not which widgets exist, so rendering again is enough.
    connect(&Theme::instance(), &Theme::changed, this, &MessageBubble::render);
    // The signal names the widget whose scale changed. It concerns this bubble if that is the
    // bubble itself or one of its ancestors; a null scope is ignored.
    connect(&TextScale::instance(), &TextScale::changed, this, [this](QWidget *scope) {
        if (scope == this || (scope && scope->isAncestorOf(this)))
            render();
    });
    // The row filters its own events too, so that presses in the margins beside the body reach
    // eventFilter while selecting.
    installEventFilter(this);
    rebuild();
    BubbleFlash::apply(this, m_body, m_fields.flashToken, m_style);
}

MessageBubble::~MessageBubble() = default;

void MessageBubble::setFields(MessageBubbleFields fields)
{
    // Must be compared before the move, which overwrites the old fields. rebuild calls
    // applySelectionMode itself, so the other branch needs it just when the content stayed.
    const bool rebuildNeeded = !sameContent(m_fields, fields);
    m_fields = std::move(fields);
    if (rebuildNeeded)
        rebuild();
    else
        applySelectionMode();
    // Applied after a possible rebuild, so the flash acts on the current body and not on one
    // waiting to be deleted.
    BubbleFlash::apply(this, m_body, m_fields.flashToken, m_style);
}

QColor MessageBubble::fillColor() const
{
    const Brightness brightness = Theme::instance().brightness();
    return m_fields.message.outgoing ? outgoingBubbleColor(brightness, m_style)
                                     : incomingBubbleColor(brightness, m_style);
}

// Derived from the fill rather than from the theme directly, so text stays matched to whichever
// side's colour the bubble has.
QColor MessageBubble::textColor() const
{
    return bubbleTextColor(fillColor(), m_style);
}

// Replaces the whole body with one built for the current fields. m_check is a child of the row,
// not of the body, and survives.
void MessageBubble::rebuild()
{
    // A tap inside the old content may have led here: it goes once the
    // event that started it is over.
    if (m_body) {
        // deleteLater leaves the old body alive until control returns to the event loop; hiding it
        // keeps it from showing through next to the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    // These point into the old body. All must be cleared, because the builders below set just the
    // ones their kind uses and the rest of the class takes a non-null pointer as present.
    m_textView = nullptr;
    m_selectionArea = nullptr;
    m_noteView = nullptr;
    m_timeLabel = nullptr;
    m_statusIcon = nullptr;
    m_editedLabel = nullptr;
    m_jumboLabel = nullptr;
    m_handoffBar = nullptr;
    m_media = nullptr;

    const ChatMessage &message = m_fields.message;
    m_kind = bubbleKind(message);
    // Asked on every measure of the row: worked out once per content.
    m_table = !message.isFile() && facetkit::MessageMarkdown::containsTable(message.text);
    m_fillsWidth = bubbleFillsWidth(message);
    const bool jumbo = m_kind == BubbleKind::jumboEmoji;
    auto fill = [this] { return fillColor(); };
    auto text = [this] { return textColor(); };

    // A jumbo emoji gets an empty function in place of a fill. The others get one that asks
    // fillColor when needed, so the box follows the theme.
    m_body = new RoundedBox(jumbo ? std::function<QColor()>() : fill, m_style.radius, this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);

    auto *content = new QWidget(m_body);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(jumbo ? QMargins() : m_style.padding);
    column->setSpacing(m_style.timeGap);
    bodyLayout->addWidget(content);

    switch (m_kind) {
    case BubbleKind::text:
        buildTextBody(content, column);
        break;
    case BubbleKind::jumboEmoji:
        buildJumboBody(content, column);
        break;
    case BubbleKind::file:
        // Without keys a media file cannot be decrypted for display and is shown as a plain file
        // with badge, name and size.
        if (m_fields.keys && mediaKindOfName(message.fileName) != MediaKind::other)
            buildMediaBody(content, column);
        else
            buildFileBody(content, column);
        break;
    }
    // buildJumboBody places the bar inside its own panel and sets m_handoffBar; the test keeps a
    // second bar from being added here.
    if (m_fields.handoff && !m_handoffBar) {
        m_handoffBar = new HandoffBar(*m_fields.handoff, text, m_style, m_body);
        bodyLayout->addWidget(m_handoffBar);
    }

    // Qt delivers mouse events to the innermost widget, so the filter goes on all descendants.
    // This must follow the building, as widgets created later are not covered.
    for (QWidget *child : m_body->findChildren<QWidget *>())
        watch(child);
    watch(m_body);
    m_renderedScale = 0;
    // Text, fonts and colours are filled in here, before applySelectionMode, which looks at the
    // links of the rendered text.
    render();
    applySelectionMode();
    m_body->show();
    updateGeometry();
    // The row may keep its size, in which case Qt sends no resize event; the new body has to be
    // placed by hand.
    resizeEvent(nullptr);
}

// The time, with the edited mark before it and the status tick after.
QWidget *MessageBubble::buildTimeRow(QWidget *owner)
{
    // Creates the labels and records them in members, leaving colours, the edited mark's font and
    // the tick's picture to render.
    const ChatMessage &message = m_fields.message;
    auto *row = new QWidget(owner);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(m_style.timeRowSpacing);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (message.editedAt) {
        m_editedLabel = plainLabel(l10n.messageEdited(), row);
        layout->addWidget(m_editedLabel);
    }
    m_timeLabel = plainLabel(formatBubbleTime(bubbleTime(message)), row);
    TextScale::setTextRole(m_timeLabel, m_style.timeRole);
    layout->addWidget(m_timeLabel);
    const BubbleStatus status = bubbleStatus(message, m_fields.notes);
    if (status != BubbleStatus::none) {
        m_statusIcon = new QLabel(row);
        m_statusIcon->setFixedSize(m_style.statusIconSize, m_style.statusIconSize);
        const QString name = status == BubbleStatus::delivered   ? l10n.handoffDelivered()
                             : status == BubbleStatus::handedOff ? l10n.handoffDone()
                                                                 : l10n.handoffPending();
        m_statusIcon->setAccessibleName(name);
        m_statusIcon->setToolTip(platform::ui::plainToolTip(name));
        // The icon's name is kept instead of a picture because the picture depends on the colour
        // and the screen; render looks the name up and draws it each time.
        m_statusIcon->setProperty("statusIcon", status == BubbleStatus::delivered   ? "done_all"
                                                : status == BubbleStatus::handedOff ? "check"
                                                                                    : "schedule");
        layout->addWidget(m_statusIcon);
    }
    return row;
}

// The time row at the trailing edge, or, while the message waits to be
// handed out, the hand-out chip with the time row beside it.
void MessageBubble::addFooter(QWidget *owner, QVBoxLayout *into)
{
    // Without a hand-out the time row stands alone. Otherwise the chip takes the stretch and may
    // wrap, and the time row keeps to the bottom corner beside it.
    if (!m_fields.handoff) {
        into->addWidget(buildTimeRow(owner), 0, Qt::AlignTrailing);
        return;
    }
    auto *line = new QWidget(owner);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(m_style.statusLineGap);
    QLabel *chip = plainLabel(m_fields.handoff->chipTitle, line);
    // The chip has no member of its own: render and bodyWidthFor find it by this name, so the
    // three places must agree.
    chip->setObjectName(QStringLiteral("handoffChip"));
    chip->setWordWrap(true);
    TextScale::setTextRole(chip, m_style.timeRole);
    layout->addWidget(chip, 1);
    layout->addWidget(buildTimeRow(line), 0, Qt::AlignTrailing | Qt::AlignBottom);
    into->addWidget(line);
}

// A file's note under it, when the message carries one.
void MessageBubble::addNote(QWidget *content, QVBoxLayout *column)
{
    if (m_fields.message.text.isEmpty())
        return;
    m_noteView = markdownView(m_style.noteRole, content);
    column->addWidget(m_noteView);
}

void MessageBubble::buildTextBody(QWidget *content, QVBoxLayout *column)
{
    m_textView = markdownView(m_style.bodyRole, content);
    // The callback looks into m_fields when text is selected, so a handler replaced by setFields
    // without a rebuild is the one that gets called.
    m_selectionArea = new facetkit::BubbleSelectionArea(
        [this](const QString &selected) {
            if (m_fields.onTextSelected)
                m_fields.onTextSelected(selected);
        },
        m_textView, content);
    column->addWidget(m_selectionArea);
    addFooter(content, column);
}

void MessageBubble::buildJumboBody(QWidget *content, QVBoxLayout *column)
{
    const ChatMessage &message = m_fields.message;
    // The body takes the width it is given; the emoji and the lines
    // under it keep to the message's own side of it.
    const Qt::Alignment side = message.outgoing ? Qt::AlignTrailing : Qt::AlignLeading;
    m_jumboLabel = plainLabel(message.text.trimmed(), content);
    m_jumboLabel->setAlignment(side | Qt::AlignVCenter);
    m_jumboLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A selectable label would otherwise open its own copy menu on a right click, where the
    // message's menu belongs.
    m_jumboLabel->setContextMenuPolicy(Qt::NoContextMenu);
    column->addWidget(m_jumboLabel, 0, side);
    if (!m_fields.handoff) {
        column->addWidget(buildTimeRow(content), 0, side);
        return;
    }
    // Jumbo emoji have no fill of their own: the footer and the hand-out
    // bar get a filled panel under them.
    auto *panel = new RoundedBox([this] { return fillColor(); }, m_style.radius, content);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    auto *inner = new QWidget(panel);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(m_style.padding);
    addFooter(inner, innerLayout);
    panelLayout->addWidget(inner);
    // Setting the member here tells rebuild that the bar is already placed.
    m_handoffBar = new HandoffBar(*m_fields.handoff, [this] { return textColor(); }, m_style, panel);
    panelLayout->addWidget(m_handoffBar);
    column->addWidget(panel);
}

// An image, audio or video file drawn inline.
void MessageBubble::buildMediaBody(QWidget *content, QVBoxLayout *column)
{
    const ChatMessage &message = m_fields.message;
    // Expects keys to be set and the name to be of an image, audio or video file: the keys are
    // dereferenced and the result of create is used unchecked. rebuild tests both before calling.
    const bool interactive = !m_fields.selecting && !m_fields.onSearchHit;
    m_media = MediaBubble::create(MediaBubbleFields{*m_fields.keys, m_fields.peer, message, textColor(), interactive,
                                                    interactive ? m_fields.onMenu : std::function<void()>()},
                                  content);
    // A picture's ratio arrives after the row was measured: the
    // list measures it again.
    connect(m_media, &MediaBubble::stateChanged, this, [this] {
        // updateGeometry makes the list ask for the height again; the direct call also moves the
        // body at once, even if the row's own size stays the same.
        updateGeometry();
        resizeEvent(nullptr);
    });
    // Audio keeps its own width at the leading side. The empty alignment lets an image or video
    // fill the column, from which its height follows.
    column->addWidget(m_media, 0, mediaKindOfName(message.fileName) == MediaKind::audio ? Qt::AlignLeading
                                                                                        : Qt::Alignment());
    addNote(content, column);
    addFooter(content, column);
}

// Any other file: its badge, its name and its size.
void MessageBubble::buildFileBody(QWidget *content, QVBoxLayout *column)
{
    const ChatMessage &message = m_fields.message;
    auto *head = new QWidget(content);
    auto *headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->setSpacing(m_style.fileGap);
    headLayout->addWidget(new FileBadge(message.outgoing, [this] { return textColor(); }, m_style, head), 0,
                          Qt::AlignTop);
    // A widget of its own, not a nested layout: a font the chat's text
    // scale brings later then reaches the bubble's width.
    auto *nameColumn = new QWidget(head);
    auto *names = new QVBoxLayout(nameColumn);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(0);
    // A name is what a person decides by: its direction controls show
    // instead of turning "exe" into something harmless-looking.
    auto *name = new LinesLabel(platform::withBidiControlsShown(message.fileName.value_or(QString())), 2, nameColumn);
    name->setObjectName(QStringLiteral("fileName"));
    TextScale::setTextRole(name, m_style.bodyRole);
    names->addWidget(name);
    // The size is optional; without it the name stands alone, and the stretch below keeps it at
    // the top next to the badge.
    if (message.fileSize) {
        QLabel *size = plainLabel(fileSizeRun(*message.fileSize), nameColumn);
        size->setObjectName(QStringLiteral("fileSize"));
        size->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        TextScale::setTextRole(size, m_style.timeRole);
        names->addWidget(size);
    }
    names->addStretch(1);
    headLayout->addWidget(nameColumn, 1);
    column->addWidget(head);
    addNote(content, column);
    addFooter(content, column);
}

// Applies the current theme and text scale to the existing widgets without creating any. It runs
// after a rebuild, on theme and scale changes, and on showing if the scale has moved since. Each
// member may be null, depending on the message's kind.
void MessageBubble::render()
{
    if (!m_body)
        return;
    const qreal scale = TextScale::resolve(this);
    m_renderedScale = scale;
    const Brightness brightness = Theme::instance().brightness();
    const QColor text = textColor();
    const bool jumbo = m_kind == BubbleKind::jumboEmoji;
    const QColor quiet = jumbo ? m_style.jumboTime.color() : facetkit::faded(text, m_style.timeAlpha);

    auto renderMarkdown = [&](facetkit::MessageTextView *view, const QString &shown) {
        if (!view)
            return;
        const auto role = TextRole(view->property("bubbleRole").toInt());
        const facetkit::TextStyle base{Theme::font(role, scale), text};
        const facetkit::MessageQuoteChrome quote = facetkit::MessageMarkdown::quoteChromeForBubble(brightness, text);
        // The tap of a link goes through the one policy for peer content.
        view->setSpan(facetkit::MessageMarkdown::toTextSpan(shown, base,
                                                            facetkit::faded(text, m_style.codeAlpha), text, quote.bar,
                                                            quote.tint, quote.foreground, messageLinkTap(this)));
        QPalette palette = view->palette();
        palette.setColor(QPalette::Link, m_style.link.color(brightness));
        view->setPalette(palette);
    };
    // Each paragraph of a message is laid out on its own, in the direction
    // its own letters give, so a peer's controls stay inside the message.
    // A file's note goes with its name and shows them, as the name does.
    renderMarkdown(m_textView, m_fields.message.text);
    if (m_noteView)
        renderMarkdown(m_noteView, platform::withBidiControlsShown(m_fields.message.text));

    if (m_jumboLabel) {
        QFont font = Theme::font(TextRole::bodyLarge, scale);
        // The emoji's base size is scaled and rounded: 40 px at a scale of 1.25 gives 50. At least
        // 1 is kept because Qt rejects a pixel size of 0.
        font.setPixelSize(qMax(1, qRound(facetkit::jumboEmojiFontSize(m_fields.message.text) * scale)));
        m_jumboLabel->setFont(font);
        const int lineHeight = qRound(font.pixelSize() * m_style.jumboLineHeight);
        // The larger of the wanted line height and the font's own, so a small line factor cannot
        // clip the glyphs.
        m_jumboLabel->setMinimumHeight(qMax(lineHeight, QFontMetrics(font).height()));
    }
    if (m_editedLabel) {
        QFont font = Theme::font(m_style.timeRole, scale);
        font.setPixelSize(qMax(1, qRound(m_style.editedPixelSize * scale)));
        m_editedLabel->setFont(font);
        facetkit::setTextColor(m_editedLabel, quiet);
    }
    if (m_timeLabel)
        facetkit::setTextColor(m_timeLabel, quiet);
    if (m_statusIcon) {
        m_statusIcon->setPixmap(facetkit::iconPixmap(m_statusIcon->property("statusIcon").toString(),
                                                     m_style.statusIconSize, quiet, layoutDirection(),
                                                     devicePixelRatioF()));
    }
    if (auto *chip = m_body->findChild<QLabel *>(QStringLiteral("handoffChip")))
        facetkit::setTextColor(chip, quiet);
    // LinesLabel has no meta-object of its own, so it is looked up as a QWidget and cast. That
    // holds as long as the name "fileName" is given to no other kind of widget in the body.
    if (auto *name = m_body->findChild<QWidget *>(QStringLiteral("fileName")))
        static_cast<LinesLabel *>(name)->setColor(text);
    if (m_media)
        m_media->setTextColor(text);
    if (auto *size = m_body->findChild<QLabel *>(QStringLiteral("fileSize")))
        facetkit::setTextColor(size, facetkit::faded(text, m_style.fileSizeAlpha));
    m_body->update();
    if (m_handoffBar) {
        // The buttons read their colour when they paint, so they need a repaint to pick up the new
        // one.
        for (QWidget *child : m_handoffBar->findChildren<QWidget *>())
            child->update();
        m_handoffBar->update();
    }
    // Fonts and text may have changed the size the row needs.
    updateGeometry();
}

// Brings the mark, the text, the bar and the media in line with the selecting, selected and
// search-hit state. It can be repeated: the mark is created once and removed once.
void MessageBubble::applySelectionMode()
{
    if (m_fields.selecting && !m_check) {
        m_check = new SelectionCheckIndicator(m_fields.selected, this);
        watch(m_check);
        m_check->show();
    } else if (m_check && !m_fields.selecting) {
        // This may run inside a click on the mark itself, so it disappears at once but is deleted
        // when that event is over.
        m_check->hide();
        m_check->deleteLater();
        m_check = nullptr;
    }
    if (m_check)
        m_check->setSelected(m_fields.selected);
    // While selecting or as a search hit, the bubble's inside takes no
    // pointer of its own: every press is the row's.
    const bool inert = m_fields.selecting || bool(m_fields.onSearchHit);
    // The selection area and the text view are created together, so testing one covers both.
    if (m_selectionArea) {
        // Link handling is switched on just when the rendered text has links; otherwise the text
        // can be selected and nothing more. The span must therefore be set before this runs.
        m_textView->setTextInteractionFlags(
            inert ? Qt::NoTextInteraction
                  : (m_textView->span().links.empty() ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                      : Qt::TextBrowserInteraction));
        // A leftover selection would stay highlighted, and after leaving the mode pressTap would
        // take it for a drag and ignore taps.
        if (inert) {
            QTextCursor cursor = m_textView->textCursor();
            cursor.clearSelection();
            m_textView->setTextCursor(cursor);
        }
    }
    // The bar stays visible, but presses fall through to the widget beneath it, which is watched,
    // and so count for the row.
    if (m_handoffBar)
        m_handoffBar->setAttribute(Qt::WA_TransparentForMouseEvents, inert);
    if (m_media) {
        m_media->setInteractive(!inert, inert ? std::function<void()>() : m_fields.onMenu);
        // The media's children may change when its interactivity does, so they are watched again.
        // Installing the same filter twice does not double the events; Qt moves it to the front.
        watch(m_media);
        for (QWidget *child : m_media->findChildren<QWidget *>())
            watch(child);
    }
    resizeEvent(nullptr);
    updateGeometry();
}

// A text view is a scroll area whose viewport receives the mouse events, so the filter is needed
// there as well as on the view.
void MessageBubble::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    if (auto *view = qobject_cast<facetkit::MessageTextView *>(widget))
        view->viewport()->installEventFilter(this);
}

int MessageBubble::bodyWidthFor(int available) const
{
    // Uses the stored table answer, because a list may measure the row many times for one content.
    const int limit = widthLimitFor(m_table, available, m_style);
    if (m_fillsWidth)
        return limit;
    // A text view reports the width it was last wrapped to; the bubble
    // shrinks to the width of its longest line unwrapped.
    int natural = m_body->sizeHint().width();
    const int sides = m_style.padding.left() + m_style.padding.right();
    for (facetkit::MessageTextView *view : {m_textView, m_noteView}) {
        if (view)
            natural = qMax(natural, view->naturalWidth() + sides + 1);
    }
    // The hand-out line reads best on one line when there is room.
    if (auto *chip = m_body->findChild<QLabel *>(QStringLiteral("handoffChip")); chip && m_timeLabel) {
        // Adds chip, gap and time row: with 120, 8 and 50 px and 24 px of padding the body wants
        // 178 + 24 + 1 = 203. The time label's parent is the row made by buildTimeRow, so its hint
        // includes the edited mark and the tick.
        const int line = chip->fontMetrics().horizontalAdvance(chip->text()) + m_style.statusLineGap +
                         m_timeLabel->parentWidget()->sizeHint().width();
        natural = qMax(natural, line + sides + 1);
    }
    // The minimum is lowered to the limit first, or it could exceed the maximum in a narrow
    // window. With a limit of 60 and a minimum of 80, a natural width of 203 gives 60.
    return qBound(qMin(m_style.minWidth, limit), natural, limit);
}

// Computes the places of body and mark for a given row width without moving anything.
// heightForWidth and resizeEvent both use it, so the height promised to the list is the one laid
// out.
MessageBubble::Geometry MessageBubble::geometryFor(int width) const
{
    const QMargins margin = m_style.rowMargin;
    QRect inner(0, 0, width, 0);
    inner = inner.marginsRemoved(QMargins(margin.left(), 0, margin.right(), 0));
    int checkRoom = 0;
    QSize checkSize;
    if (m_check) {
        checkSize = m_check->sizeHint();
        checkRoom = checkSize.width() + m_style.checkGap;
    }
    // The mark's room comes off before the body is measured, so long text wraps to the narrower
    // width while selecting.
    const int available = qMax(0, inner.width() - checkRoom);
    const int bodyWidth = bodyWidthFor(available);
    const int bodyHeight = m_body->hasHeightForWidth() ? m_body->heightForWidth(bodyWidth)
                                                       : m_body->sizeHint().height();
    Geometry g;
    // Laid out left to right, then mirrored for a right-to-left list: the
    // outgoing side is the trailing one.
    const QRect full(0, 0, width, bodyHeight + margin.top() + margin.bottom());
    const int top = margin.top();
    QRect body;
    // right() is the last pixel inside a QRect, hence the + 1. A row of 400 with margins of 10 has
    // inner pixels 10 to 389, so a body of 203 starts at 390 - 203 = 187 and ends at 389. An
    // incoming body is pushed along by the mark's room; an outgoing one stays at its edge.
    if (m_fields.message.outgoing)
        body = QRect(inner.right() + 1 - bodyWidth, top, bodyWidth, bodyHeight);
    else
        body = QRect(inner.left() + checkRoom, top, bodyWidth, bodyHeight);
    g.body = QStyle::visualRect(layoutDirection(), full, body);
    if (m_check) {
        // The mark stands at the leading edge for both senders, centred on the body's height.
        const QRect check(inner.left(), top + (bodyHeight - checkSize.height()) / 2, checkSize.width(),
                          checkSize.height());
        g.check = QStyle::visualRect(layoutDirection(), full, check);
    }
    return g;
}

int MessageBubble::heightForWidth(int width) const
{
    const Geometry g = geometryFor(width);
    return g.body.height() + m_style.rowMargin.top() + m_style.rowMargin.bottom();
}

QSize MessageBubble::sizeHint() const
{
    // Before the first layout the width is 0, so the height is estimated for a body-sized row of
    // maxWidth.
    const int width = this->width() > 0 ? this->width() : m_style.maxWidth;
    return {width, heightForWidth(width)};
}

QSize MessageBubble::minimumSizeHint() const
{
    return {0, 0};
}

// Other methods call this with a null event to place the parts again, so the event must not be
// read. Without a body or a width there is nothing to place.
void MessageBubble::resizeEvent(QResizeEvent *)
{
    if (!m_body || width() <= 0)
        return;
    const Geometry g = geometryFor(width());
    m_body->setGeometry(g.body);
    if (m_check)
        m_check->setGeometry(g.check);
}

bool MessageBubble::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // The bubble may have been built under a parent with another scale than the one it is
        // shown in; the comparison avoids a needless second render when nothing changed.
        if (!qFuzzyCompare(TextScale::resolve(this), m_renderedScale))
            render();
        break;
    // geometryFor mirrors its rectangles by direction, so both parts change sides without any
    // change of size.
    case QEvent::LayoutDirectionChange:
        resizeEvent(nullptr);
        break;
    default:
        break;
    }
    return handled;
}

// Accepts the body and everything below it. Watched objects outside it, such as the row and the
// mark, give false, as does one that is no widget.
bool MessageBubble::insideBody(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && m_body && (widget == m_body || m_body->isAncestorOf(widget));
}

// Taps, long presses and right clicks: over the bubble outside selection
// mode, anywhere on the row in it.
bool MessageBubble::eventFilter(QObject *watched, QEvent *event)
{
    const bool inert = m_fields.selecting || bool(m_fields.onSearchHit);
    // Outside the body a press counts just while selecting or as a search hit; otherwise it is
    // passed on untouched.
    const bool counts = inert || insideBody(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a quick pair as a double click; treating it as a press keeps
    // the second tap from being lost.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!counts)
            return false;
        // The right button acts on the press and drops any left press in progress. A search hit
        // comes before selection, and selection before the menu.
        if (mouse->button() == Qt::RightButton) {
            m_pressActive = false;
            m_longPress->stop();
            if (m_fields.onSearchHit)
                m_fields.onSearchHit();
            else if (m_fields.selecting)
                m_fields.onToggleSelected ? m_fields.onToggleSelected() : void();
            else if (m_fields.onMenu)
                m_fields.onMenu();
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_pressActive = true;
        m_longPressFired = false;
        // Kept in global coordinates, because the events of one gesture can come from widgets with
        // different origins.
        m_pressAt = mouse->globalPosition().toPoint();
        m_pressedOn = watched;
        m_longPress->start();
        // In selection mode and on a search hit the row takes the press, so
        // no text gets selected and no inner button acts.
        return inert;
    }
    case QEvent::MouseMove: {
        if (!m_pressActive)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag further than the slop ends both the tap and the long press. With a slop of 10, a
        // move of 6 across and 5 down sums to 11 and cancels.
        if ((mouse->globalPosition().toPoint() - m_pressAt).manhattanLength() > m_style.tapSlop) {
            m_pressActive = false;
            m_longPress->stop();
        }
        return inert;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Read before the state is cleared. Clearing it first also means that the same release, if
        // a child ignores it and it travels up to a watched parent, does not count as a second
        // tap.
        const bool wasTap = m_pressActive && !m_longPressFired;
        m_pressActive = false;
        m_longPress->stop();
        // The long press has already acted. Swallowing the release keeps the button or link under
        // the pointer from acting as well.
        if (m_longPressFired) {
            m_longPressFired = false;
            return true;
        }
        if (wasTap)
            pressTap(watched, mouse->globalPosition().toPoint());
        return inert;
    }
    case QEvent::ContextMenu:
        // The right press was already handled, so the context menu event that goes with it must
        // not open a second menu.
        return counts;
    default:
        return false;
    }
}

// Settles what a finished tap means. The row's modes come first; after them, content that handles
// its own taps is left alone, and what remains belongs to the message.
void MessageBubble::pressTap(QObject *watched, const QPoint &globalPos)
{
    if (m_fields.onSearchHit) {
        m_fields.onSearchHit();
        return;
    }
    if (m_fields.selecting) {
        if (m_fields.onToggleSelected)
            m_fields.onToggleSelected();
        return;
    }
    if (!insideBody(watched))
        return;
    // A tap on a link belongs to the link, one on the bar to its button; a
    // drag that selected text is no tap.
    if (m_textView) {
        // anchorAt expects viewport coordinates, while the tap arrives in global ones.
        if (!m_textView->anchorAt(m_textView->viewport()->mapFromGlobal(globalPos)).isEmpty())
            return;
        if (m_textView->textCursor().hasSelection())
            return;
    }
    // The buttons receive the same release through their own event handling, so answering it here
    // too would act twice.
    if (m_handoffBar && (watched == m_handoffBar || m_handoffBar->isAncestorOf(qobject_cast<QWidget *>(watched))))
        return;
    // An image or a video takes its own taps (open, retry); the audio row
    // those on its button.
    if (m_media && (watched == m_media || m_media->isAncestorOf(qobject_cast<QWidget *>(watched))) &&
        m_media->ownsTapAt(globalPos))
        return;
    // The menu stands in where no tap handler is given; with neither, the tap does nothing.
    if (m_fields.onTap)
        m_fields.onTap();
    else if (m_fields.onMenu)
        m_fields.onMenu();
}

void MessageBubble::onLongPress()
{
    // A drag or a release may have ended the press already.
    if (!m_pressActive)
        return;
    // Marks the gesture as used up, so the release that follows is swallowed by eventFilter. For a
    // search hit that is all that happens: a long press does not open it.
    m_longPressFired = true;
    m_pressActive = false;
    if (m_fields.onSearchHit)
        return;
    // While selecting, a long press toggles the message just as a tap does; outside it, it starts
    // the selection.
    if (m_fields.selecting) {
        if (m_fields.onToggleSelected)
            m_fields.onToggleSelected();
    } else if (m_fields.onEnterSelection) {
        m_fields.onEnterSelection();
    }
}

} // namespace corvane
