#pragma once

// Text fields and the marks of a search in a text. One default of each, in
// style_fields.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

struct FieldStyle {
    ColorSpec fill;
    ColorSpec border;
    ColorSpec focusedBorder;
    ColorSpec errorBorder;
    qreal borderWidth = 0;
    qreal errorBorderWidth = 0;
    QMargins padding;
    QMargins densePadding;
    int iconSpacing = 0;
    TextRole textRole = TextRole::bodyLarge; // typed text and hint
    ColorSpec hint;
    ColorSpec caret;
    qreal caretWidth = 0;
    // The caption above a field.
    TextRole captionRole = TextRole::bodyLarge;
    int captionStartInset = 0;
    int captionBottom = 0;
};

struct HighlightedTextStyle {
    ColorSpec mark;                  // behind every occurrence of the query
};

namespace st {
const FieldStyle &field();
const HighlightedTextStyle &highlightedText();
} // namespace st

} // namespace facetkit
