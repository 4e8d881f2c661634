/*
 * Renders SVG resources into square pixmaps, and builds the logo's pixmap, label and multi-size
 * icon on that one routine. Callers give logical sizes; svgPixmap turns them into device pixels
 * and tags the result with the ratio.
 */
#include "app/ui/shared/app_logo.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace corvane {

QPixmap appLogoPixmap(int size, qreal devicePixelRatio)
{
    return svgPixmap(QStringLiteral(":/assets/logo.svg"), size, devicePixelRatio);
}

QPixmap svgPixmap(const QString &resource, int size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(resource);
    // Size 18 at ratio 1.25 is 22.5, rounded to 23; the floor of 1 keeps a zero size from making a
    // null image.
    const int side = qMax(1, qRound(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The scope ends the painter before the image is moved from.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(image));
}

QLabel *appLogo(int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(appLogoPixmap(size, label->devicePixelRatioF()));
    label->setAccessibleName(QStringLiteral("Corvane"));
    return label;
}

QIcon appLogoIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(appLogoPixmap(size));
    return icon;
}

} // namespace corvane
