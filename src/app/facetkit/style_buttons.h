#pragma once

// Buttons: filled and outlined buttons, action chips, the floating action
// button and the halo behind a row of chips. One default of each, in
// style_buttons.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

struct ButtonStyle {
    int height = 0;
    int iconSize = 0;
    int gap = 0;           // between the icon part and the label
    int padding = 0;       // horizontal room around the content, both sides together
    int labelRoom = 0;     // kept free beside the label when it is elided
    QMargins margin;       // around the face
    TextRole textRole = TextRole::bodyLarge;
    int textWeight = 0;
    qreal spinnerStroke = 0;
    qreal borderWidth = 0; // 0: a filled button
    ColorSpec fill;        // the face, or the border and text of an outlined button
    ColorSpec content;     // text, icon and spinner on a filled face
    ColorSpec overlay;     // the state layer; an outlined button uses its content colour
    ColorSpec disabled;    // faded by the state alphas
    StateAlphas states;
    // An outlined button on a dark, coloured background.
    ColorSpec onDarkContent;
    ColorSpec onDarkBorder;
    qreal onDarkBorderWidth = 0;
};

struct ActionChipStyle {
    int side = 0;
    qreal radius = 0;
    int iconSize = 0;
    int labelPixelSize = 0; // before the text scale
    TextRole textRole = TextRole::bodyLarge;
    int textWeight = 0;
    ColorSpec background;
    ColorSpec content;      // when the chip has no colour of its own
    ColorSpec overlay;      // likewise, for the state layer
    StateAlphas states;
    qreal pressedSplash = 0; // the press's splash over the pressed layer
    int hoverTipMs = 0;
    int longPressMs = 0;
};

struct FabStyle {
    int side = 0;
    qreal radius = 0;
    int iconSize = 0;
    qreal plusStroke = 0;
    qreal plusInset = 0;
    ColorSpec fill;
    ColorSpec content;
    ColorSpec shadow;
    qreal shadowOffset = 0;
    StateAlphas states;
};

struct ChipsHaloStyle {
    int padding = 0;
    qreal radius = 0;
    ColorSpec backdrop;
};

namespace st {
const ButtonStyle &primaryButton();
const ButtonStyle &secondaryButton();
const ActionChipStyle &actionChip();
const FabStyle &fab();
const ChipsHaloStyle &chipsHalo();
} // namespace st

} // namespace facetkit
