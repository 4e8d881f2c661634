/*
 * Presents one contact, or one group heading, as a line whose height a list can work out before
 * building it. A row's options drive both halves of it: build() turns them into child widgets, and
 * paintEvent() reads them for the card shape, tint and divider. The children let the mouse
 * through, so presses reach the row's own gesture, which is given the same callbacks the keyboard
 * uses. The static height functions suit a widget only when given the scale and style it is shown
 * with.
 */
#include "app/ui/contacts/contact_rows.h"

#include "app/facetkit/icon_paint.h"
#include "app/facetkit/press_gesture.h"
#include "app/facetkit/search_highlight.h"
#include "app/facetkit/sheet_surface.h"
#include "app/facetkit/style_rows.h"
#include "app/facetkit/tokens.h"
#include "app/ui/contacts/contacts_rules.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/peer_avatar.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace corvane {

using platform::ui::TextScale;
using platform::ui::Theme;

namespace {

QFont titleFont(qreal scale, const facetkit::ContactsListStyle &style)
{
    return Theme::font(style.titleRole, scale, style.titleWeight);
}

QFont monoFont(qreal scale, const facetkit::ContactsListStyle &style)
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // setPixelSize() needs a size above zero, hence the floor of 1. A size of 16 at scale 1.2
    // gives 19.2, rounded to 19.
    mono.setPixelSize(qMax(1, qRound(style.monoSize * scale)));
    return mono;
}

} // namespace

ContactRow::ContactRow(ContactRowOptions options, QWidget *parent, const facetkit::ContactsListStyle &style)
    : QWidget(parent), m_options(std::move(options)), m_st(style)
{
    setObjectName(QStringLiteral("contactRow:") + m_options.contact.address);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title());
    m_press = new facetkit::PressGesture(this, m_st.longPressMs, m_options.onTap, m_options.onLongPress);
    // build() fetches this layout back with layout(), so it has to be in place first and to stay a
    // QHBoxLayout.
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    build();
}

QString ContactRow::title() const
{
    return contacts_rules::titleOf(m_options.contact);
}

bool ContactRow::showsAddress() const
{
    // build() picks font and colour by this test but the text by title(), so the two must agree on
    // when a name is blank. A name of spaces only counts as none.
    return m_options.contact.name.trimmed().isEmpty();
}

int ContactRow::rowHeight(qreal scale, const facetkit::ContactsListStyle &style)
{
    // Measured in the title font even for rows that show an address, so rows of one scale and
    // style are equally high. With paddings of 8 and 8, a radius of 20 and a minimum of 56, a line
    // of 24 gives max(56, 16 + 40) = 56, and a line of 48 gives 64.
    const int line = QFontMetrics(titleFont(scale, style)).height();
    return qMax(style.rowMinHeight,
                style.rowPadding.top() + style.rowPadding.bottom() + qMax(2 * style.avatarRadius, line));
}

QRect ContactRow::cardRect() const
{
    if (!m_options.inCard)
        return rect();
    const QMargins margin = facetkit::st::listSection().margin;
    return rect().marginsRemoved(QMargins(margin.left(), 0, margin.right(), 0));
}

void ContactRow::build()
{
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    // takeAt() hands the item over, so it is deleted here. An item does not own its widget, which
    // goes separately once control is back in the event loop; spacings have no widget.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_check = nullptr;
    if (m_options.inCard) {
        const QMargins margin = facetkit::st::listSection().margin;
        // The widget is wider than the card painted in it, so the card's margin is added to the
        // padding: 16 and 12 put the content 28 from the edge.
        layout->setContentsMargins(margin.left() + m_st.rowPadding.left(), m_st.rowPadding.top(),
                                   margin.right() + m_st.rowPadding.right(), m_st.rowPadding.bottom());
    } else {
        layout->setContentsMargins(m_st.rowPadding);
    }
    if (m_options.selecting) {
        m_check = new SelectionCheckIndicator(m_options.selected);
        m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_check);
        layout->addSpacing(m_st.checkGap);
    }
    PeerAvatar::Options avatar;
    avatar.peer = m_options.contact.address;
    avatar.name = title();
    avatar.radius = m_st.avatarRadius;
    m_avatar = new PeerAvatar(std::move(avatar));
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_avatar);
    layout->addSpacing(m_st.avatarGap);
    const qreal scale = m_options.scale;
    const facetkit::TextStyle text = showsAddress()
                                         ? facetkit::TextStyle{monoFont(scale, m_st), m_st.mono.color()}
                                         : facetkit::TextStyle{titleFont(scale, m_st), m_st.title.color()};
    m_title = facetkit::buildHighlightedText(title(), m_options.query, text);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_title, 1);
}

void ContactRow::setState(bool selecting, bool selected, bool first, bool last)
{
    // The check exists only in selection mode, so only a change of mode alters the children. The
    // options are stored before build() reads them, so a new check starts with the right state.
    const bool rebuild = selecting != m_options.selecting;
    m_options.selecting = selecting;
    m_options.selected = selected;
    m_options.first = first;
    m_options.last = last;
    if (rebuild)
        build();
    else if (m_check)
        m_check->setSelected(selected);
    update();
}

void ContactRow::setHighlighted(bool highlighted)
{
    if (m_options.highlighted == highlighted)
        return;
    m_options.highlighted = highlighted;
    update();
}

void ContactRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect();
    QPainterPath shape;
    if (m_options.inCard) {
        const qreal radius = facetkit::st::listSection().radius;
        // A row alone in its group is both first and last and is rounded at both ends; a middle
        // row has square corners.
        shape = facetkit::surfacePath(QRectF(card), m_options.first ? radius : 0, m_options.last ? radius : 0);
    } else {
        shape.addRect(QRectF(card));
    }
    painter.fillPath(shape, facetkit::ListColors::item());
    if (m_options.selected || m_options.highlighted)
        painter.fillPath(shape, m_st.selectedTint.color());
    if (const qreal overlay = m_st.states.overlay(m_press->pressed(), hasFocus(), m_hovered); overlay > 0)
        painter.fillPath(shape, m_st.pressOverlay.withAlpha(overlay).color());
    if (m_options.inCard && !m_options.last) {
        // The divider starts after the avatar column.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // right() is the last pixel inside, so right() + 1 is the edge. For a card from 16 to 384
        // and an inset of 72, the line runs from 88 to 384, or from 16 to 312 in a right-to-left
        // layout: 296 wide either way.
        const int inset = m_st.rowPadding.left() + 2 * m_st.avatarRadius + m_st.avatarGap;
        const int x1 = rtl ? card.left() : card.left() + inset;
        const int x2 = rtl ? card.right() + 1 - inset : card.right() + 1;
        painter.fillRect(QRect(x1, height() - 1, x2 - x1, 1), facetkit::ListColors::separator());
    }
}

void ContactRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ContactRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ContactRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_options.onTap) {
        m_options.onTap();
        return;
    }
    if (key == Qt::Key_Menu && m_options.onLongPress) {
        m_options.onLongPress();
        return;
    }
    QWidget::keyPressEvent(event);
}

ContactSectionHeader::ContactSectionHeader(const QString &label, QWidget *parent,
                                           const facetkit::ContactsListStyle &style)
    : QWidget(parent), m_label(label), m_st(style)
{
    setObjectName(QStringLiteral("contactHeader:") + label);
    setAccessibleName(label);
}

int ContactSectionHeader::headerHeight(qreal scale, const facetkit::ContactsListStyle &style)
{
    const QFont font = Theme::font(style.headerRole, scale, style.headerWeight);
    // The taller of text and star counts, so letter headings and the star heading are equally
    // high. paintEvent() resolves the scale itself, so a caller should pass the one in force where
    // the heading is shown.
    const int line = qMax(QFontMetrics(font).height(), QFontInfo(font).pixelSize() + style.starGrowth);
    return style.headerPadding.top() + line + style.headerPadding.bottom();
}

void ContactSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = TextScale::resolve(this);
    const QFont font = Theme::font(m_st.headerRole, scale, m_st.headerWeight);
    const QRect area = rect().marginsRemoved(m_st.headerPadding);
    if (m_label == QString(contacts_rules::kFavoritesLabel)) {
        const int size = QFontInfo(font).pixelSize() + m_st.starGrowth;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect box(rtl ? area.right() + 1 - size : area.left(), area.top() + (area.height() - size) / 2, size,
                        size);
        facetkit::paintNamedIcon(painter, QStringLiteral("star"), box, m_st.star.color(), layoutDirection());
        return;
    }
    painter.setFont(font);
    painter.setPen(m_st.headerText.color());
    // visualAlignment() turns left into right in a right-to-left layout, matching the side worked
    // out by hand for the star's box.
    painter.drawText(area, int(Qt::AlignVCenter | QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft))
                                | Qt::TextSingleLine,
                     m_label);
}

} // namespace corvane
