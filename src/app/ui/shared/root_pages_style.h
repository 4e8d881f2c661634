#pragma once

// The stand-in page. Its default is in root_pages_style.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

// The page of a screen not yet installed: the product's name.
struct StandInPageStyle {
    ColorSpec background;
    TextRole nameRole = TextRole::headlineMedium;
    int nameWeight = 0;
    ColorSpec name;
};

namespace st {
const StandInPageStyle &standInPage();
} // namespace st

} // namespace facetkit
