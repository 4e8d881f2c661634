#pragma once

// The start-up gate. Its default is in root_style.cpp.

#include "app/facetkit/style_indicators.h"

namespace facetkit {

// The start-up gate while it waits and when the storage fails.
struct StartupGateStyle {
    ProgressRingStyle ring;              // in the accent
    TextRole errorRole = TextRole::bodyLarge;
    ColorSpec error;
    int errorMargin = 0;                 // around the error text
};

namespace st {
const StartupGateStyle &startupGate();
} // namespace st

} // namespace facetkit
