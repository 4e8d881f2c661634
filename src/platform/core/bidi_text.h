#pragma once

// How text from elsewhere keeps to its own place in a line. A peer's text may
// carry direction controls; shown as they come, an override turns the text
// after it around (a file "invoice<RLO>gnp.exe" reads "invoiceexe.png") and,
// unclosed, the text of ours that follows it. Every place that shows such a
// text goes through these, so the rules live once.

#include <QString>

namespace platform {

// Unicode's Bidi_Control set: the marks (ALM, LRM, RLM), the embeddings and
// overrides with their closing PDF, and the isolates with their closing PDI.
bool isBidiControl(char32_t c);

// The text as a run of its own, reading in the direction its first letter
// gives (FSI … PDI): nothing in it reaches the text around it and the
// interface's direction does not reorder its ends. Isolates the text opens
// are closed and closers it has no opener for are dropped, so the run ends
// where it seems to.
QString isolatedText(const QString &text);

// The same, always left to right (LRI … PDI): addresses, verification
// digits and codes, which must read in one order in every language.
QString leftToRightText(const QString &text);

// Each direction control replaced by a visible mark (U+FFFD), for names and
// notes a person decides by: what is shown is what the name holds, in the
// order it holds it.
QString withBidiControlsShown(const QString &text);

// Each direction control left out: for one-line summaries where a mark would
// only be noise.
QString withoutBidiControls(const QString &text);

} // namespace platform
