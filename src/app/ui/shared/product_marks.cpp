/*
 * Maps each mark to an SVG resource and a readable name, and renders it as a pixmap or as a ready
 * label.
 */
#include "app/ui/shared/product_marks.h"

#include "app/ui/shared/app_logo.h"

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
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new mark lacks its case.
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
    return svgPixmap(resourceOf(mark), size, devicePixelRatio);
}

QLabel *productMark(ProductMark mark, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    // Uses the new label's own pixel ratio, so the pixmap has the device pixels that its fixed
    // logical size needs.
    label->setPixmap(productMarkPixmap(mark, size, label->devicePixelRatioF()));
    label->setAccessibleName(nameOf(mark));
    return label;
}

} // namespace corvane
