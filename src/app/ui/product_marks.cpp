/*
 * Renders a product's SVG logo from the app's resources into a square, transparent pixmap, and
 * wraps that in a label of fixed size for use in a layout. The picture and the accessible name
 * come from two switches over the same enum, so a new mark needs a case in both. A value outside
 * the enum yields an empty path and an empty name.
 */
#include "app/ui/product_marks.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace corvane {

namespace {

QString resourceOf(ProductMark mark)
{
    switch (mark) {
    case ProductMark::talvin:
        return QStringLiteral(":/assets/talvin_logo.svg");
    case ProductMark::pellumo:
        return QStringLiteral(":/assets/pellumo_icon.svg");
    case ProductMark::retyvo:
        return QStringLiteral(":/assets/retyvo_logo.svg");
    }
    return {};
}

QString nameOf(ProductMark mark)
{
    switch (mark) {
    case ProductMark::talvin:
        return QStringLiteral("Talvin Chat");
    case ProductMark::pellumo:
        return QStringLiteral("Pellumo");
    case ProductMark::retyvo:
        return QStringLiteral("Retyvo");
    }
    return {};
}

} // namespace

QPixmap productMarkPixmap(ProductMark mark, int size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(resourceOf(mark));
    // The side is in device pixels: size 24 at ratio 1.5 gives 36. The floor of 1 keeps the image
    // valid for a size of 0.
    const int side = qMax(1, qRound(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    // Set after painting, so the rectangle above is still measured in device pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(image));
}

QLabel *productMark(ProductMark mark, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(productMarkPixmap(mark, size, label->devicePixelRatioF()));
    label->setAccessibleName(nameOf(mark));
    return label;
}

} // namespace corvane
