#pragma once

// Indicators: the progress ring and the count badge. One default of each, in
// style_indicators.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

struct ProgressRingStyle {
    int diameter = 0;
    qreal stroke = 0;
    ColorSpec color;
    int turnMs = 0; // one turn of the animation
};

struct BadgeStyle {
    int height = 0;
    int minWidth = 0;
    int sidePadding = 0; // both sides together
    qreal radius = 0;
    qreal ring = 0;      // drawn outside the capsule
    TextRole textRole = TextRole::labelSmall;
    int textWeight = 0;
    ColorSpec fill;
    ColorSpec text;
};

namespace st {
const ProgressRingStyle &progressRing();
const BadgeStyle &badge();
} // namespace st

} // namespace facetkit
