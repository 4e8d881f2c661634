#pragma once

// The bubble palette now lives with the kit's message styles; these names
// stay for the screens that still reach it from here.

#include "app/facetkit/style_messages.h"

namespace corvane {

using facetkit::BubblePaletteStyle;

namespace st {
using facetkit::st::bubblePalette;
} // namespace st

} // namespace corvane
