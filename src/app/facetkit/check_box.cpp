/*
 * Paints a check box by hand and repaints it on each theme change. Colours are kept as specs and
 * resolved inside the paint pass, so a theme switch needs only a repaint. The style is fixed at
 * construction; the ticked fill is held apart from it so that it can be replaced later.
 */
#include "app/facetkit/check_box.h"

#include "app/facetkit/tokens.h"
#include "platform/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace facetkit {

CheckBox::CheckBox(QWidget *parent, const CheckBoxStyle &style)
    : QCheckBox(parent), m_st(style), m_checkedFill(style.checkedFill)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

void CheckBox::setCheckedFill(const ColorSpec &fill)
{
    m_checkedFill = fill;
    update();
}

QSize CheckBox::sizeHint() const
{
    return {m_st.touchSide, m_st.touchSide};
}

void CheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, m_st.side, m_st.side);
    box.moveCenter(QRectF(rect()).center());
    const bool on = isChecked();
    // The halo goes down first so the box is painted over it. Its diameter is the touch side, the
    // same as the size hint, so it just fits a widget of that size.
    if (const qreal overlay = m_st.states.overlay(isDown(), hasFocus(), underMouse()); isEnabled() && overlay > 0) {
        const qreal halo = m_st.touchSide / 2.0;
        QRectF round(0, 0, 2 * halo, 2 * halo);
        round.moveCenter(box.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded((on ? m_checkedFill : m_st.border).color(), overlay));
        painter.drawEllipse(round);
    }
    // A pen is centred on its path, so the outline is inset by half its width: a border 2 wide
    // moves in by 1 and stays inside the box.
    const qreal half = m_st.borderWidth / 2;
    const QRectF edge = box.adjusted(half, half, -half, -half);
    QColor fill = m_checkedFill.color();
    QColor border = m_st.border.color();
    // Disabled replaces a custom ticked fill too; the tick keeps its own colour.
    if (!isEnabled()) {
        fill = m_st.disabled.withAlpha(m_st.states.disabledContent).color();
        border = fill;
    }
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, m_st.radius, m_st.radius);
        QPainterPath tick;
        // The tick scales with the box: at side 20 it runs from (4.4, 10.4) through (8.4, 14.4) to
        // (16, 6).
        const qreal s = box.width();
        tick.moveTo(box.left() + s * 0.22, box.top() + s * 0.52);
        tick.lineTo(box.left() + s * 0.42, box.top() + s * 0.72);
        tick.lineTo(box.left() + s * 0.80, box.top() + s * 0.30);
        painter.setPen(QPen(m_st.mark.color(), m_st.markWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(border, m_st.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(edge, m_st.radius, m_st.radius);
    }
}

} // namespace facetkit
