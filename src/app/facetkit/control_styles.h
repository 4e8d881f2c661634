#pragma once

// Styles of the kit's keyboard focus ring, check box and bottom bar labels;
// their default instances live in control_styles.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

// The kit's check box.
struct CheckBoxStyle {
    int side = 0;              // the square
    int touchSide = 0;         // the widget, around the square
    qreal radius = 0;
    qreal borderWidth = 0;
    qreal markWidth = 0;
    ColorSpec border;          // clear
    ColorSpec checkedFill;
    ColorSpec mark;
    ColorSpec disabled;
    StateAlphas states;
};

// The ring drawn around whatever holds the keyboard focus after a Tab.
struct FocusRingStyle {
    ColorSpec color;
    qreal width = 0;           // drawn just inside the control's face
    qreal maxRadius = 0;       // rounder controls (pills) get half their height
};

// The bottom bar's labels: a long one wraps before it is cut.
struct NavLabelStyle {
    int side = 0;              // kept free at each side of a label
    int maxLines = 0;
};

namespace st {
const CheckBoxStyle &checkBox();
const FocusRingStyle &focusRing();
const NavLabelStyle &navLabel();
} // namespace st

} // namespace facetkit
