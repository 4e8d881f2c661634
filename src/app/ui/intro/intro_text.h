#pragma once

// The walkthrough's texts as runs: bold segments marked with "**", and
// bullet lines whose "[icon]" placeholders take small inline views.

#include "app/ui/shared/runs_text.h"

namespace corvane {

// Splits at every "**": with fewer than three pieces the text stays as it
// is (a lone "**" stays visible); otherwise every second piece is bold and
// empty pieces are dropped.
QList<TextRun> withBold(const QString &text);

// The text with its "[icon]" placeholders replaced, in order, by the views
// 0 .. viewCount-1; placeholders beyond them stay literal text.
QList<TextRun> stepLineRuns(const QString &text, int viewCount);

} // namespace corvane
