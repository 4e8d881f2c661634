/*
 * Draws an icon in one colour, keeping only the transparency of its picture. Both functions fetch
 * a pixmap at the pixel ratio of the painter's device, recolour it off screen and draw it centred
 * in the rectangle; one starts from a QIcon, the other from an icon name.
 */
#include "app/facetkit/icon_paint.h"

#include "app/facetkit/icons.h"

#include <QPainter>
#include <QPixmap>

namespace facetkit {

void paintTintedIcon(QPainter &painter, const QIcon &icon, const QRect &rect, const QColor &color)
{
    if (icon.isNull() || rect.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = icon.pixmap(rect.size(), ratio);
    if (pixmap.isNull())
        return;
    QPixmap tinted(pixmap.size());
    tinted.setDevicePixelRatio(pixmap.devicePixelRatio());
    // A new pixmap has undefined content, so it is cleared before the icon is drawn on it.
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawPixmap(0, 0, pixmap);
        // SourceIn scales the colour by the alpha already there, so soft edges stay soft and empty
        // parts stay empty.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), color);
    }
    // The pixmap may be smaller than asked for (an icon without a larger
    // size); it stays centred at its own size.
    const QSizeF logical = QSizeF(tinted.size()) / tinted.devicePixelRatio();
    QRectF target(QPointF(0, 0), logical);
    target.moveCenter(QRectF(rect).center());
    painter.drawPixmap(target.topLeft(), tinted);
}

void paintNamedIcon(QPainter &painter, const QString &name, const QRect &rect, const QColor &color,
                    Qt::LayoutDirection direction)
{
    // The icon is square: a rectangle of 30 by 20 gives a side of 20, drawn 5 in from the left.
    const int side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The colour role asked for here does not show, as the fill below replaces it.
    QPixmap pixmap = iconPixmap(name, side, platform::ui::ColorRole::onSurface, direction, ratio);
    {
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The size is in device pixels but the painter counts logical ones, so at a ratio of 2 the
        // fill reaches past the edges and is clipped.
        tint.fillRect(QRect(QPoint(0, 0), pixmap.size()), color);
    }
    QRectF target(QPointF(0, 0), QSizeF(side, side));
    target.moveCenter(QRectF(rect).center());
    painter.drawPixmap(target.topLeft(), pixmap);
}

} // namespace facetkit
