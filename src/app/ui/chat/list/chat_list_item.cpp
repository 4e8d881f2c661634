/*
 * Shows one row of the chat list: avatar, title and time, with a preview and unread badge below,
 * and a check mark while selecting. The constructor makes the parts that last as long as the row;
 * build() deletes and remakes the text parts when the theme or text scale changes, then relayout()
 * places everything by hand. The children let the mouse through, so hover and presses belong to
 * the row, whose paintEvent() draws the background and state tint beneath them.
 */
#include "app/ui/chat/list/chat_list_item.h"

#include "app/facetkit/markdown/message_markdown.h"
#include "app/facetkit/press_gesture.h"
#include "app/facetkit/search_highlight.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/ascii_digits.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/peer_avatar.h"
#include "platform/core/bidi_text.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace corvane {

using facetkit::TextStyle;
using platform::ui::TextRole;
using platform::ui::TextScale;
using platform::ui::Theme;

UnreadBadge::UnreadBadge(int count, QWidget *parent, const facetkit::UnreadBadgeStyle &style)
    : QWidget(parent), m_count(count), m_st(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

QString UnreadBadge::text() const
{
    return QString(l10n::AsciiDigits(m_count).view());
}

QFont UnreadBadge::badgeFont() const
{
    QFont font = Theme::font(TextRole::labelSmall, 1.0, m_st.textWeight);
    // The style's pixel size replaces the role's, and the scale is fixed at 1.0, so the badge
    // keeps its size when the text scale grows.
    font.setPixelSize(m_st.textSize);
    return font;
}

QSize UnreadBadge::sizeHint() const
{
    const int textWidth = QFontMetrics(badgeFont()).horizontalAdvance(text());
    // With a minimum of 20 and padding of 6, a digit 7 wide needs 19 and gets 20, while a text 21
    // wide gets 33.
    return {qMax(m_st.minWidth, textWidth + 2 * m_st.sidePadding), m_st.height};
}

void UnreadBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_st.fill.color());
    painter.drawRoundedRect(QRectF(rect()), m_st.radius, m_st.radius);
    painter.setFont(badgeFont());
    painter.setPen(m_st.text.color());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

namespace {

// Markdown markers out, and one line: a preview never wraps. A peer's
// direction controls are left out, since on one line an override would
// reach the lines after it and a file's name would read other than it is;
// the whole takes the direction of its own first letter.
QString previewOf(const QString &lastText)
{
    // One line shows: a few dozen emoji at most, marks stacked no higher
    // than a line.
    const qsizetype affordable = facetkit::text_rules::affordableLength(lastText, lastText.size(), 16);
    // The cut comes first, so bounding the marks and stripping the Markdown work only on the start
    // of a long message.
    QString text = facetkit::MessageMarkdown::strip(facetkit::text_rules::withBoundedMarkRuns(lastText.left(affordable)));
    // Replaced one for one, so a carriage return with a line feed leaves two spaces.
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return platform::isolatedText(platform::withoutBidiControls(text));
}

} // namespace

ChatListItem::ChatListItem(ChatListItemOptions options, QWidget *parent, const facetkit::ChatListItemStyle &style)
    : QWidget(parent), m_options(std::move(options)), m_st(style)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_options.title);
    // Decided once: a row made outside selection mode has no indicator, and relayout() then gives
    // its space to the rest.
    if (m_options.selecting) {
        auto *check = new SelectionCheckIndicator(m_options.selected, this);
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_check = check;
    }
    m_avatar = chatAvatar(m_options.isSelf, m_options.summary.peer, m_options.title, m_st.avatarRadius, this);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_press = new facetkit::PressGesture(this, m_st.longPressMs, m_options.onTap, m_options.onLongPress);
    connect(&Theme::instance(), &Theme::changed, this, [this] { build(); });
    // A scale change concerns this row only when it was made on the row or on a widget above it;
    // others are ignored to spare a rebuild.
    connect(&TextScale::instance(), &TextScale::changed, this, [this](QWidget *scope) {
        if (scope && (scope == this || scope->isAncestorOf(this)))
            build();
    });
    // Has to run before the row is measured or laid out, since sizeHint() and relayout() use the
    // title and preview without a null check.
    build();
}

void ChatListItem::setHighlighted(bool highlighted)
{
    if (m_options.highlighted == highlighted)
        return;
    m_options.highlighted = highlighted;
    // The highlight changes only the background, so a repaint is enough.
    update();
}

QString ChatListItem::timeText() const
{
    return m_time ? m_time->text() : QString();
}

QString ChatListItem::previewText() const
{
    return m_preview ? m_preview->text() : QString();
}

bool ChatListItem::previewItalic() const
{
    return m_preview && m_preview->font().italic();
}

QColor ChatListItem::backgroundColor() const
{
    const bool dark = Theme::instance().brightness() == platform::ui::Brightness::dark;
    const QColor base = m_st.background.color();
    if (m_options.highlighted) {
        const QColor layer = m_st.highlight.color();
        const qreal a = layer.alphaF();
        // Mixes the highlight into the base by its alpha and returns an opaque colour: a base
        // channel of 1.0 and a highlight channel of 0.2 at alpha 0.25 give 0.8.
        return QColor::fromRgbF(base.redF() + (layer.redF() - base.redF()) * a,
                                base.greenF() + (layer.greenF() - base.greenF()) * a,
                                base.blueF() + (layer.blueF() - base.blueF()) * a);
    }
    // An invalid colour tells paintEvent() to fill nothing, so in the dark theme a plain row shows
    // what lies behind it.
    return dark ? QColor() : base;
}

void ChatListItem::build()
{
    delete m_title;
    delete m_time;
    delete m_preview;
    delete m_badge;
    // These two are optional and may not be made again below; the title and preview are replaced
    // on every path.
    m_time = nullptr;
    m_badge = nullptr;

    const qreal scale = TextScale::resolve(this);
    // Kept so that showEvent() can tell whether the row was built for another scale.
    m_builtScale = scale;
    const QString query = m_options.query.trimmed();
    const bool hasTime = m_options.summary.lastAt.has_value();

    TextStyle titleStyle{Theme::font(TextRole::bodyLarge, scale, m_st.titleWeight), m_st.title.color()};
    // A size of 17 at scale 1.3 becomes 22 pixels. The floor of 1 is there because Qt accepts only
    // pixel sizes above zero.
    titleStyle.font.setPixelSize(qMax(1, qRound(m_st.titleSize * scale)));
    m_title = facetkit::buildHighlightedText(m_options.title, query, titleStyle);
    m_title->setParent(this);

    if (hasTime) {
        const TextStyle timeStyle = facetkit::chatListItemTimeStyle(this);
        m_time = new QLabel(formatChatListTime(*m_options.summary.lastAt), this);
        m_time->setTextFormat(Qt::PlainText);
        m_time->setFont(timeStyle.font);
        facetkit::setTextColor(m_time, timeStyle.color);
    }

    TextStyle subtitle = facetkit::chatListItemSubtitleStyle(this);
    // The time decides whether there is a message at all; without one lastText is not read. The
    // placeholder gets an empty query, so a search never marks words in it.
    if (!hasTime) {
        // Arabic and Persian script has no italics; a slanted face would
        // fall back to one without its letters.
        const QString none = AppLocalizations::of(this).noMessagesYet();
        subtitle.font.setItalic(!none.isRightToLeft());
        m_preview = new facetkit::HighlightedText(none, QString(), subtitle);
    } else {
        m_preview = facetkit::buildHighlightedText(previewOf(m_options.summary.lastText), query, subtitle);
    }
    m_preview->setParent(this);

    // A count of zero or less makes no badge, and the preview takes the full width.
    if (m_options.summary.unreadCount > 0)
        m_badge = new UnreadBadge(m_options.summary.unreadCount, this);

    for (QWidget *child : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_time),
                           static_cast<QWidget *>(m_preview)}) {
        if (child) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Children added to a parent that is already visible stay hidden until shown, which is
            // the case on each rebuild after the first show.
            child->show();
        }
    }
    if (m_badge)
        m_badge->show();
    updateGeometry();
    // Called directly because a rebuild may leave the row's size unchanged, and then no resize
    // event would place the new children.
    relayout();
    update();
}

QSize ChatListItem::sizeHint() const
{
    // The second line is as tall as the larger of preview and badge. With lines of 42 in all, an
    // avatar of 48 and padding of 8 above and below, the row needs 64, or the style's minimum
    // height if that is more.
    const int lines = m_title->sizeHint().height() + m_st.lineGap +
                      qMax(m_preview->sizeHint().height(), m_badge ? m_badge->sizeHint().height() : 0);
    const int avatar = 2 * m_st.avatarRadius;
    const int height = m_st.padding.top() + qMax(lines, avatar) + m_st.padding.bottom();
    return {m_st.padding.left() + avatar + m_st.avatarGap + 200 + m_st.padding.right(),
            qMax(m_st.minHeight, height)};
}

QSize ChatListItem::minimumSizeHint() const
{
    // Allows any width, since relayout() lets the title and preview shrink to nothing.
    return {0, sizeHint().height()};
}

void ChatListItem::relayout()
{
    // Laid out left to right, then mirrored for a right-to-left interface.
    const QRect area = rect().marginsRemoved(m_st.padding);
    const auto place = [this](QWidget *widget, const QRect &r) {
        // In a row 400 wide, a box 48 wide at 16 moves to 336 when mirrored, 16 from the right
        // edge.
        widget->setGeometry(QStyle::visualRect(layoutDirection(), rect(), r));
    };
    int x = area.left();
    if (m_check && !m_check->isHidden()) {
        const QSize size = m_check->sizeHint();
        place(m_check, QRect(QPoint(x, area.center().y() - size.height() / 2), size));
        x += size.width() + m_st.checkGap;
    }
    const int side = 2 * m_st.avatarRadius;
    if (m_avatar)
        place(m_avatar, QRect(x, area.center().y() - side / 2, side, side));
    x += side + m_st.avatarGap;

    const int titleHeight = m_title->sizeHint().height();
    const int previewHeight = m_preview->sizeHint().height();
    const int badgeHeight = m_badge ? m_badge->sizeHint().height() : 0;
    const int secondHeight = qMax(previewHeight, badgeHeight);
    // Centres both lines as one block, so a taller badge moves the title up a little as well.
    const int top = area.center().y() - (titleHeight + m_st.lineGap + secondHeight) / 2;

    // QRect::right() is the last pixel inside, so one is added to get the edge itself. From an
    // edge at 384, a time 40 wide and a gap of 8 leave 336; a title starting at 76 is then 260
    // wide.
    int titleRight = area.right() + 1;
    if (m_time) {
        const QSize size = m_time->sizeHint();
        place(m_time, QRect(titleRight - size.width(), top + (titleHeight - size.height()) / 2, size.width(),
                            size.height()));
        titleRight -= size.width() + m_st.timeGap;
    }
    place(m_title, QRect(x, top, qMax(0, titleRight - x), titleHeight));

    const int secondTop = top + titleHeight + m_st.lineGap;
    // The second line starts again from the full edge: the badge takes its width and gap, the
    // preview the remainder.
    int previewRight = area.right() + 1;
    if (m_badge) {
        const QSize size = m_badge->sizeHint();
        place(m_badge, QRect(previewRight - size.width(), secondTop + (secondHeight - size.height()) / 2,
                             size.width(), size.height()));
        previewRight -= size.width() + m_st.badgeGap;
    }
    place(m_preview, QRect(x, secondTop + (secondHeight - previewHeight) / 2, qMax(0, previewRight - x),
                           previewHeight));
}

void ChatListItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor background = backgroundColor();
    if (background.isValid())
        painter.fillRect(rect(), background);
    // Painted over the background, so the press, focus and hover tint also shows on a highlighted
    // row.
    const qreal overlay = m_st.states.overlay(m_press->pressed(), hasFocus(), m_hovered);
    if (overlay > 0)
        painter.fillRect(rect(), m_st.overlay.withAlpha(overlay).color());
}

void ChatListItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ChatListItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ChatListItem::keyPressEvent(QKeyEvent *event)
{
    // Gives the keyboard the same tap as the mouse. Without a tap handler the key goes on to the
    // base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        m_options.onTap) {
        m_options.onTap();
        return;
    }
    // The menu key stands in for a long press, which has no other key here.
    if (event->key() == Qt::Key_Menu && m_options.onLongPress) {
        m_options.onLongPress();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatListItem::changeEvent(QEvent *event)
{
    // A change of direction does not alter the size, so no resize event would mirror the children.
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
    QWidget::changeEvent(event);
}

void ChatListItem::resizeEvent(QResizeEvent *event)
{
    relayout();
    QWidget::resizeEvent(event);
}

void ChatListItem::showEvent(QShowEvent *event)
{
    // A row made before it reached its window learns its text scale here.
    if (!qFuzzyCompare(m_builtScale, TextScale::resolve(this)))
        build();
    QWidget::showEvent(event);
}

} // namespace corvane
