#include "app/facetkit/fab.h"

#include "app/facetkit/control_action.h"
#include "app/facetkit/icon_paint.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/plain_text.h"

#include <QPainter>
#include <QPainterPath>

namespace facetkit {

PrimaryFab::PrimaryFab(std::function<void()> onPressed, const QString &tooltip, const QIcon &icon,
                       const QString &heroTag, QWidget *parent)
    : QAbstractButton(parent), m_heroTag(heroTag)
{
    setIcon(icon);
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    platform::ui::setPlainToolTip(this, tooltip);
    setAccessibleName(tooltip);
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this,
                [onPressed] { runControlAction(onPressed, QStringLiteral("Fab")); });
}

void PrimaryFab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    painter.fillPath(path.translated(0, 1), QColor(0, 0, 0, 40));
    painter.fillPath(path, kAccent);
    if (isDown() || underMouse() || hasFocus())
        painter.fillPath(path, QColor(255, 255, 255, isDown() ? 26 : 20));
    const QRectF box(16, 16, 24, 24);
    if (!icon().isNull()) {
        paintTintedIcon(painter, icon(), box.toRect(), Qt::white);
        return;
    }
    QPen pen(Qt::white, 2);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(box.center().x(), box.top() + 5), QPointF(box.center().x(), box.bottom() - 5));
    painter.drawLine(QPointF(box.left() + 5, box.center().y()), QPointF(box.right() - 5, box.center().y()));
}

} // namespace facetkit
