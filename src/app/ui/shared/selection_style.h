#pragma once

// The selection bar's buttons and the row check of a list in selection. One
// default of each, in selection_style.cpp.

#include "app/facetkit/style_bars.h"

namespace facetkit {

struct SelectionBarStyle {
    BarStyle button;         // the toggle-all and close buttons
    BarStyle deleteButton;   // red while something is selected
};

struct SelectionCheckStyle {
    int side = 0;
    qreal border = 0;
    int markSize = 0;
    int animationMs = 0;
    ColorSpec selectedFill;
    ColorSpec selectedBorder;
    ColorSpec mark;
    ColorSpec idleBorder;
};

namespace st {
const SelectionBarStyle &selectionBar();
const SelectionCheckStyle &selectionCheck();
} // namespace st

} // namespace facetkit
