/*
 * Supplies the fixed measures, delays and colour specs of the emoji grid and the skin-tone sheet.
 * Both are function-local statics, so the ring and state defaults they copy are ready whenever the
 * first call comes.
 */
#include "app/facetkit/style_emoji.h"

namespace facetkit::st {

const EmojiGridStyle &emojiGrid()
{
    static const EmojiGridStyle style{
        .glyphSize = 28,
        .targetCellWidth = 44,
        .minColumns = 6,
        .maxColumns = 14,
        .cardMargin = 12,
        .cardInset = 8,
        .cardRadius = 12,
        .cellRadius = 8,
        .sectionGap = 6,
        .topSpace = 6,
        .bottomSpace = 16,
        .emptyPadding = 24,
        .iconSize = 24,
        .loading = [] {
            // A copy, so recolouring it leaves the shared ring untouched; diameter 26, stroke 2
            // and the 1600 ms turn carry over.
            ProgressRingStyle ring = progressRing();
            ring.color = {KitColor::accent};
            return ring;
        }(),
        .background = {KitColor::listBackground},
        .card = {KitColor::listItem},
        .text = {KitColor::listItemText},
        .icon = {ColorRole::onSurface},
        .ink = {ColorRole::onSurface},
        .states = stateAlphas(),
        .currentCategory = {KitColor::accent},
        .tooltipDelayMs = 600,
        .longPressMs = 500,
        .searchPauseMs = 120,
        .jumpDurationMs = 220,
    };
    return style;
}

const SkinToneRowStyle &skinToneRow()
{
    // Padding runs left, top, right, bottom, so the sheet adds nothing below the cells.
    static const SkinToneRowStyle style{
        .cellSize = 48,
        .glyphSize = 28,
        .ringWidth = 1.5,
        .spacing = 8,
        .sheetPadding = {16, 8, 16, 0},
        .titleGap = 12,
        .titleRole = TextRole::titleMedium,
        .ring = {KitColor::accent},
        .text = {ColorRole::onSurface},
        .ink = {ColorRole::onSurface},
        .states = stateAlphas(),
    };
    return style;
}

} // namespace facetkit::st
