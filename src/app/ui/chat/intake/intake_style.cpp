/*
 * Builds the intake sheet and error styles once, on first use, and shares them read-only; the
 * rows' backing takes the sheet's own colour.
 */
#include "app/ui/chat/intake/intake_style.h"

#include "app/facetkit/style_sheets.h"

namespace corvane::st {

const IntakeSheetStyle &intakeSheet()
{
    static const IntakeSheetStyle style = [] {
        IntakeSheetStyle s;
        s.rows = facetkit::st::listSection();
        s.rows.behind = facetkit::st::sheets().sheet.color;
        return s;
    }();
    return style;
}

const IntakeErrorStyle &intakeError()
{
    static const IntakeErrorStyle style;
    return style;
}

} // namespace corvane::st
