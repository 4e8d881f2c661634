#pragma once

// The kit's styles as data. Every colour comes from a theme role (at an
// alpha where a state asks for one); every kit widget takes a small style
// struct of its metrics, roles and state alphas. The default instances all
// live in style.cpp, under namespace facetkit::st, so a screen composes a
// style from a default instead of copying a size, an alpha or a colour.

#include "platform/ui/theme.h"

#include <QColor>
#include <QMargins>

namespace facetkit {

using platform::ui::Brightness;
using platform::ui::ColorRole;

// A theme role, optionally faded to an alpha.
struct ColorSpec {
    ColorRole role = ColorRole::onSurface;
    qreal alpha = 1.0;

    // The colour in the current theme, or in the given brightness.
    QColor color() const;
    QColor color(Brightness brightness) const;
    ColorSpec withAlpha(qreal a) const { return {role, a}; }
};

// The state layers of interactive widgets: an overlay of the content colour
// while hovered, focused or pressed, and the fade of a disabled widget.
struct StateAlphas {
    qreal hover = 0.08;
    qreal focus = 0.10;
    qreal pressed = 0.10;
    qreal disabledContent = 0.38;
    qreal disabledContainer = 0.12;
};

namespace st {
const StateAlphas &stateAlphas();
} // namespace st

// ---- app/facetkit/emoji/emoji_picker_screen ----

// The emoji picker's grid: square cells in a card, as many per row as fit
// at the target width (scaled with the text), within the bounds.
struct EmojiGridStyle {
    qreal glyphSize = 28;            // before text scaling
    qreal targetCellWidth = 44;      // before text scaling
    int minColumns = 6;
    int maxColumns = 14;
    int cardMargin = 12;             // left and right of the card
    int cardInset = 8;               // inside the card, all sides
    qreal cardRadius = 12;
    qreal cellRadius = 8;
    int sectionGap = 6;              // before every section but the first
    int topSpace = 6;
    int bottomSpace = 16;
    int emptyPadding = 24;           // around the "nothing found" text
    ColorSpec ink{ColorRole::onSurface};
    StateAlphas states;
    int tooltipDelayMs = 600;
    int longPressMs = 500;
    int jumpDurationMs = 220;
    QColor currentCategory;          // the category menu's current entry
};

// The skin-tone sheet: a wrap of round cells, the tone in force ringed.
struct SkinToneRowStyle {
    qreal cellSize = 48;             // before text scaling
    qreal glyphSize = 28;            // before text scaling
    qreal ringWidth = 1.5;
    QColor ring;                     // around the tone in force
    int spacing = 8;                 // between cells and between lines
    QMargins sheetPadding{16, 8, 16, 0};
    int titleGap = 12;               // below the title
    ColorSpec ink{ColorRole::onSurface};
    StateAlphas states;
};

namespace st {
const EmojiGridStyle &emojiGrid();
const SkinToneRowStyle &skinToneRow();
} // namespace st

} // namespace facetkit
