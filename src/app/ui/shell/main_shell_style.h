#pragma once

// The main shell's own parts: the loading state, the badges on the destinations
// and the update banner. One default of each, in main_shell_style.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

struct MainShellStyle {
    ColorSpec spinner;                    // while the keys load
    ColorSpec loadError{ColorRole::onSurface};
    TextRole loadErrorRole = TextRole::bodyLarge;
    int loadErrorPadding = 24;
    // A destination's icon with a badge: the icon at the bottom centre of a
    // box, with the dot or the count over its top end.
    QSize badgeBox{50, 30};
    int badgeIconSize = 24;
    int dotSize = 8;
    qreal dotBorder = 1.5;                // drawn outside the dot
    int dotTop = 2;
    int dotEnd = 8;                       // from the box's end
    ColorSpec dot;
    ColorSpec ring{ColorRole::surface};   // around the dot and the count
    ColorSpec dangerCount;                // else the capsule's own fill
    int countShift = 4;                   // towards the end, past the icon's top end
    int countTop = 0;
    // The update banner above the body, in the amber of the caution card.
    int bannerInset = 12;                 // from the start, top and end
    qreal bannerRadius = 0;
    ColorSpec bannerSurface;
    FixedColor bannerTint;                // amber, laid over the surface
    qreal bannerTintAlpha = 0;
};

namespace st {
const MainShellStyle &mainShell();
} // namespace st

} // namespace facetkit
