#pragma once

#include "app/facetkit/style_rows.h"

#include <QMargins>

namespace corvane {

// The intake sheet: a title, the rows in one card, and two full-width
// buttons.
struct IntakeSheetStyle {
    QMargins bodyInsets{16, 8, 16, 0};
    facetkit::TextRole titleRole = facetkit::TextRole::titleLarge;
    facetkit::ColorSpec title{facetkit::ColorRole::onSurface};
    int titleGap = 12;   // below the title
    int rowsGap = 16;    // below the card
    int buttonGap = 12;  // between the buttons
    int bottomGap = 8;
    int valueLines = 2;  // a row's value is cut after this many lines
    // The rows' card: the kit's list section, whose rounded corners show the
    // sheet's surface around them rather than a page's background.
    facetkit::ListSectionStyle rows;
};

// The error icon of the intake's information sheets.
struct IntakeErrorStyle {
    facetkit::ColorSpec icon{facetkit::KitColor::destructive};
};

namespace st {
const IntakeSheetStyle &intakeSheet();
const IntakeErrorStyle &intakeError();
} // namespace st

} // namespace corvane
