/*
 * Sizes and paints a count capsule, either on its own or pinned near the top right of its parent.
 * The count drives the rest: sizeHint measures its text, relayoutBadge applies that size, and
 * paintEvent insets by the same ring margin, so measuring and painting must be changed together. A
 * new count or font goes through the virtual relayoutBadge, which the pinned form overrides to set
 * its place as well. Colours are resolved while painting, a fixed colour winning over the role
 * stored beside it.
 */
#include "app/facetkit/badge.h"

#include "platform/ui/text_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace facetkit {

QString badgeText(int count)
{
    if (count < 1)
        return {};
    return count <= 99 ? QString::number(count) : QStringLiteral("99+");
}

BadgeCapsule::BadgeCapsule(int count, const QColor &ringColor, const QColor &fillColor, QWidget *parent,
                           const BadgeStyle &style)
    : BadgeCapsule(count, ColorSpec{}, std::nullopt, parent, style)
{
    // Stored even when invalid, so it hides the empty spec passed on above. An invalid fill is
    // left out instead, which keeps the style's fill in force.
    m_ring = ringColor;
    if (fillColor.isValid())
        m_fill = fillColor;
}

BadgeCapsule::BadgeCapsule(int count, const ColorSpec &ringColor, const std::optional<ColorSpec> &fillColor,
                           QWidget *parent, const BadgeStyle &style)
    : QWidget(parent), m_st(style), m_count(count), m_ringSpec(ringColor), m_fillSpec(fillColor.value_or(style.fill))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // At the text scale of where the badge is shown.
    platform::ui::TextScale::setTextRole(this, m_st.textRole, m_st.textWeight);
    // A repaint is enough, since the size does not depend on the colours.
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

QColor BadgeCapsule::ringColor() const
{
    return m_ring.value_or(m_ringSpec.color());
}

QColor BadgeCapsule::fillColor() const
{
    return m_fill.value_or(m_fillSpec.color());
}

int BadgeCapsule::ringMargin() const
{
    // Rounded up to whole pixels so the ring is not cut off: a ring of 1.5 gets a margin of 2.
    return int(std::ceil(m_st.ring));
}

QRect BadgeCapsule::capsuleGeometry() const
{
    const int ring = ringMargin();
    return geometry().adjusted(ring, ring, -ring, -ring);
}

void BadgeCapsule::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The text scale works through the font, and the width is measured with it.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        relayoutBadge();
    }
}

void BadgeCapsule::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    // updateGeometry tells a layout about the new hint; relayoutBadge covers a badge that no
    // layout manages.
    updateGeometry();
    relayoutBadge();
    update();
}

void BadgeCapsule::relayoutBadge()
{
    resize(sizeHint());
}

QSize BadgeCapsule::sizeHint() const
{
    if (m_count < 1)
        return {0, 0};
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int ring = ringMargin();
    // The side padding is added once, so it stands for both sides together. With a minimum of 18
    // and a margin of 2, a narrow digit gives a widget 22 wide.
    return {qMax(m_st.minWidth, textWidth + m_st.sidePadding) + 2 * ring, m_st.height + 2 * ring};
}

void BadgeCapsule::paintEvent(QPaintEvent *)
{
    if (m_count < 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ring = ringMargin();
    const qreal width = m_st.ring;
    const qreal radius = m_st.radius;
    const QRectF capsule = QRectF(rect()).adjusted(ring, ring, -ring, -ring);
    // The ring lies outside the capsule's edge.
    QPainterPath outer;
    outer.addRoundedRect(capsule.adjusted(-width, -width, width, width), radius + width, radius + width);
    // The outer shape is filled whole and the capsule painted over it, so the ring is what stays
    // visible. Its radius grows by the ring's width to keep the ring even round the corners.
    painter.fillPath(outer, ringColor());
    QPainterPath inner;
    inner.addRoundedRect(capsule, radius, radius);
    painter.fillPath(inner, fillColor());
    painter.setPen(m_st.text.color());
    painter.setFont(font());
    // A count reads left to right in every language: "99+", never "+99".
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(capsule, text(), option);
}

BadgeWidget::BadgeWidget(int count, int right, int top, const QColor &ringColor, const QColor &fillColor,
                         QWidget *parent)
    : BadgeCapsule(count, ringColor, fillColor, parent), m_right(right), m_top(top)
{
    if (parent)
        parent->installEventFilter(this);
    // The base constructor could not reach this override, so the first placement is made here,
    // once the offsets are set.
    relayoutBadge();
}

BadgeWidget::BadgeWidget(int count, int right, int top, const ColorSpec &ringColor, const ColorSpec &fillColor,
                         QWidget *parent)
    : BadgeCapsule(count, ringColor, fillColor, parent), m_right(right), m_top(top)
{
    if (parent)
        parent->installEventFilter(this);
    relayoutBadge();
}

// A wider count grows to the left; the right edge stays put. The offsets
// place the capsule; its ring reaches past them.
void BadgeWidget::relayoutBadge()
{
    if (!parentWidget())
        return;
    const QSize size = sizeHint();
    const int ring = ringMargin();
    // In a parent 40 wide with a right offset of 0, a widget 22 wide with a margin of 2 starts at
    // 20, so its capsule ends exactly at 40.
    setGeometry(parentWidget()->width() - m_right - size.width() + ring, m_top - ring, size.width(), size.height());
    raise();
}

bool BadgeWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayoutBadge();
    // The resize is only observed; the parent must still handle it.
    return false;
}

} // namespace facetkit
