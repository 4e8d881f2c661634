#pragma once

// The emoji picker: its grid and the skin-tone sheet. One default of each, in
// style_emoji.cpp.

#include "app/facetkit/style_indicators.h"

namespace facetkit {

// The emoji picker's page and grid: square cells in a card, as many per row
// as fit at the target width (scaled with the text), within the bounds.
struct EmojiGridStyle {
    qreal glyphSize = 0;        // before text scaling
    qreal targetCellWidth = 0;  // before text scaling
    int minColumns = 0;
    int maxColumns = 0;
    int cardMargin = 0;         // left and right of the card
    int cardInset = 0;          // inside the card, all sides
    qreal cardRadius = 0;
    qreal cellRadius = 0;
    int sectionGap = 0;         // before every section but the first
    int topSpace = 0;
    int bottomSpace = 0;
    int emptyPadding = 0;       // around the "nothing found" text
    int iconSize = 0;           // the close button's cross
    ProgressRingStyle loading;  // while the catalogue is built
    ColorSpec background;       // the page and its bar
    ColorSpec card;             // fill and border of a grid's card
    ColorSpec text;             // glyphs a font draws in one colour, texts
    ColorSpec icon;
    ColorSpec ink;              // the state layer of a cell
    StateAlphas states;
    ColorSpec currentCategory;  // the category menu's current entry
    int tooltipDelayMs = 0;
    int longPressMs = 0;
    int searchPauseMs = 0;      // typing pause before the query is taken
    int jumpDurationMs = 0;
};

// The skin-tone sheet: a wrap of round cells, the tone in force ringed.
struct SkinToneRowStyle {
    qreal cellSize = 0;         // before text scaling
    qreal glyphSize = 0;        // before text scaling
    qreal ringWidth = 0;
    int spacing = 0;            // between cells and between lines
    QMargins sheetPadding;
    int titleGap = 0;           // below the title
    TextRole titleRole = TextRole::titleMedium;
    ColorSpec ring;             // around the tone in force
    ColorSpec text;
    ColorSpec ink;
    StateAlphas states;
};

namespace st {
const EmojiGridStyle &emojiGrid();
const SkinToneRowStyle &skinToneRow();
} // namespace st

} // namespace facetkit
