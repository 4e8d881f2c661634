#pragma once

// The styles of the profile card's own parts and the log-out sheet.

#include "app/facetkit/style.h"

namespace facetkit {

struct ProfileStyle {
    ColorSpec background;       // behind the card on the page
    QMargins pagePadding;       // around the card on the page
    int maxWidth = 0;           // the card's widest
    int chipIcon = 0;
    // The log-out sheet.
    int sheetTitleGap = 0;      // under the header row
    int sheetButtonGap = 0;     // between and above the buttons
    TextRole sheetTitleRole = TextRole::titleLarge;
    int sheetTitleWeight = 0;
    ColorSpec sheetText;
    ColorSpec destructive;
};

namespace st {
const ProfileStyle &profile();
} // namespace st

} // namespace facetkit
