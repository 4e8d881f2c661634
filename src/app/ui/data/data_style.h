#pragma once

// The styles of the data screen.

#include "app/facetkit/style.h"

namespace facetkit {

struct DataScreenStyle {
    ColorSpec background;
    int maxWidth = 0;          // the list's widest
    QMargins padding;          // around the list
    int sectionGap = 0;
    int buttonGap = 0;         // above a card's filled button
    ColorSpec hint;            // the empty hint
    TextRole hintRole = TextRole::bodyMedium;
};

namespace st {
const DataScreenStyle &dataScreen();
} // namespace st

} // namespace facetkit
