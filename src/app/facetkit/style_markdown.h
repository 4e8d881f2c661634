#pragma once

// The markdown tools: the table editor, the format toolbar, the link sheet and
// the markdown help page. One default of each, in style_markdown.cpp.

#include "app/facetkit/style_fields.h"
#include "app/facetkit/style_messages.h"

namespace facetkit {

struct TableEditorStyle {
    ColorSpec background;
    QMargins bodyPadding;    // around the grid, inside the scrolling view
    int gap = 0;             // between cells and between rows
    int minCellWidth = 0;
    QMargins cellPadding;
    FieldStyle headerField;  // the header row's fill
    int headerWeight = 0;
    TextRole countRole = TextRole::titleMedium;
    int confirmGap = 0;      // before the confirm button
};

struct FormatToolbarStyle {
    int margin = 0;          // around the halo
    int gap = 0;             // between chips, between rows side by side and between lines
};

struct LinkSheetStyle {
    int titleGap = 0;        // below the title bar
    int fieldGap = 0;        // between the first field and the second caption
    ColorSpec requiredMark;  // the " *" after the address caption
    TextRole errorRole = TextRole::bodySmall;
    ColorSpec error;
    int errorInset = 0;      // at the start
    int errorTop = 0;        // below the field
    int bottomGap = 0;
};

struct MarkdownHelpStyle {
    ColorSpec background;
    QMargins listPadding;
    int entryGap = 0;
    TextRole introRole = TextRole::bodyMedium;
    ColorSpec intro;
    int introBottom = 0;
    QMargins cardPadding;
    TextRole titleRole = TextRole::bodyLarge;
    int titleWeight = 0;
    int innerGap = 0;        // between title, source and preview
    // The source box: what to type, selectable.
    TextRole sourceRole = TextRole::bodyMedium;
    QString sourceFamily;
    qreal sourceLineHeight = 0; // a factor of the font size
    ColorSpec sourceFill;
    qreal sourceRadius = 0;
    QMargins sourcePadding;
    // The preview box: the message as it will look.
    TextRole previewRole = TextRole::bodyMedium;
    QMargins previewPadding;
    qreal previewRadius = 0;
    ColorSpec previewBorder;
    qreal previewBorderWidth = 0;
    BubblePaletteStyle previewPalette; // filled like an incoming bubble, with its text
    qreal previewCodeAlpha = 0;  // of the text colour, behind code
};

namespace st {
const TableEditorStyle &tableEditor();
const FormatToolbarStyle &formatToolbar();
const LinkSheetStyle &linkSheet();
const MarkdownHelpStyle &markdownHelp();
} // namespace st

} // namespace facetkit
