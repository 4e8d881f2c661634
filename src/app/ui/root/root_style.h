#pragma once

// The start-up gate and the stand-in page. One default of each, in
// root_style.cpp.

#include "app/facetkit/style_indicators.h"

namespace facetkit {

// The start-up gate while it waits and when the storage fails.
struct StartupGateStyle {
    ProgressRingStyle ring;              // in the accent
    TextRole errorRole = TextRole::bodyLarge;
    ColorSpec error;
    int errorMargin = 0;                 // around the error text
};

// The page of a screen not yet installed: the product's name.
struct StandInPageStyle {
    ColorSpec background;
    TextRole nameRole = TextRole::headlineMedium;
    int nameWeight = 0;
    ColorSpec name;
};

namespace st {
const StartupGateStyle &startupGate();
const StandInPageStyle &standInPage();
} // namespace st

} // namespace facetkit
