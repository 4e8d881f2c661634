/*
 * Hands out shared, read-only intake styles, built from their defaults on first use.
 */
#include "app/ui/chat/intake_style.h"

namespace corvane::st {

const IntakeSheetStyle &intakeSheet()
{
    static const IntakeSheetStyle style;
    return style;
}

const IntakeErrorStyle &intakeError()
{
    static const IntakeErrorStyle style;
    return style;
}

} // namespace corvane::st
