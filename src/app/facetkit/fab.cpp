/*
 * Paints a rounded button by hand and runs the given action on a click. The constructor turns the
 * presence of an action into the enabled state, and paintEvent reads that state to choose between
 * the button's own colours and those of a disabled primary button. The body is drawn first, then
 * the tinted icon or a plus.
 */
#include "app/facetkit/fab.h"

#include "app/facetkit/control_action.h"
#include "app/facetkit/icon_paint.h"
#include "platform/ui/plain_text.h"

#include <QPainter>
#include <QPainterPath>

namespace facetkit {

PrimaryFab::PrimaryFab(std::function<void()> onPressed, const QString &tooltip, const QIcon &icon,
                       const QString &heroTag, QWidget *parent, const FabStyle &style)
    : QAbstractButton(parent), m_st(style), m_heroTag(heroTag)
{
    setIcon(icon);
    setFixedSize(m_st.side, m_st.side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    platform::ui::setPlainToolTip(this, tooltip);
    setAccessibleName(tooltip);
    // Calling an empty std::function throws, so without an action nothing is connected and the
    // button is disabled.
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this,
                [onPressed] { runControlAction(onPressed, QStringLiteral("Fab")); });
    else
        setEnabled(false);
}

void PrimaryFab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal shadow = m_st.shadowOffset;
    // The body is inset by the shadow offset on each side to leave room for the shadow. With a
    // side of 56 and an offset of 2 the body spans 2 to 54 and the shadow 4 to 56.
    path.addRoundedRect(QRectF(rect()).adjusted(shadow, shadow, -shadow, -shadow), m_st.radius, m_st.radius);
    // Without an action it is drawn as a disabled filled button is.
    const ButtonStyle &disabled = st::primaryButton();
    if (!isEnabled()) {
        painter.fillPath(path, disabled.disabled.withAlpha(disabled.states.disabledContainer).color());
    } else {
        // The shadow goes first so that the body covers all but its lower edge.
        painter.fillPath(path.translated(0, shadow), m_st.shadow.color());
        painter.fillPath(path, m_st.fill.color());
        if (const qreal overlay = m_st.states.overlay(isDown(), hasFocus(), underMouse()); overlay > 0)
            painter.fillPath(path, m_st.content.withAlpha(overlay).color());
    }
    // Dividing by 2.0 keeps the half: a side of 57 and an icon of 24 give 16.5.
    const qreal inset = (m_st.side - m_st.iconSize) / 2.0;
    const QRectF box(inset, inset, m_st.iconSize, m_st.iconSize);
    const QColor content = isEnabled() ? m_st.content.color()
                                       : disabled.disabled.withAlpha(disabled.states.disabledContent).color();
    if (!icon().isNull()) {
        paintTintedIcon(painter, icon(), box.toRect(), content);
        return;
    }
    QPen pen(content, m_st.plusStroke);
    // Flat caps end each stroke exactly at its end points; a square cap would add half the stroke
    // width.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const qreal arm = m_st.plusInset;
    painter.drawLine(QPointF(box.center().x(), box.top() + arm), QPointF(box.center().x(), box.bottom() - arm));
    painter.drawLine(QPointF(box.left() + arm, box.center().y()), QPointF(box.right() - arm, box.center().y()));
}

} // namespace facetkit
