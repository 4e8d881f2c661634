/*
 * Provides the shared progress ring and count badge defaults, which other styles copy from or
 * adjust.
 */
#include "app/facetkit/style_indicators.h"

namespace facetkit::st {

const ProgressRingStyle &progressRing()
{
    static const ProgressRingStyle style{
        .diameter = 26, .stroke = 2, .color = {KitColor::onAccent}, .turnMs = 1600};
    return style;
}

const BadgeStyle &badge()
{
    // The radius is half the height, so the ends are round, and at the minimum width of 18 the
    // badge is a circle.
    static const BadgeStyle style{
        .height = 18,
        .minWidth = 18,
        .sidePadding = 10,
        .radius = 9,
        .ring = 1.5,
        .textRole = TextRole::labelSmall,
        .textWeight = 600,
        .fill = {KitColor::accent},
        .text = {KitColor::onAccent},
    };
    return style;
}

} // namespace facetkit::st
