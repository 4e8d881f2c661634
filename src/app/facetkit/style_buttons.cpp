/*
 * Holds the default button, chip and halo styles, each built once on first use and handed out by
 * const reference. The secondary button derives from the primary one, while the others stand
 * alone.
 */
#include "app/facetkit/style_buttons.h"

namespace facetkit::st {

const ButtonStyle &primaryButton()
{
    static const ButtonStyle style{
        .height = 48,
        .iconSize = 26,
        .gap = 8,
        .padding = 48,
        .labelRoom = 24,
        .margin = {12, 0, 12, 0},
        .textRole = TextRole::bodyLarge,
        .textWeight = 600,
        .spinnerStroke = 2,
        .borderWidth = 0,
        .fill = {KitColor::accent},
        .content = {KitColor::onAccent},
        .overlay = {KitColor::onAccent},
        .disabled = {ColorRole::onSurface},
        .states = stateAlphas(),
        .onDarkContent = {KitColor::onAccent},
        .onDarkBorder = {KitColor::onAccent, 0.9},
        .onDarkBorderWidth = 2,
    };
    return style;
}

const ButtonStyle &secondaryButton()
{
    // Works on a copy, so a new primary size or accent carries over unless it is overridden here.
    // Content and overlay take the fill's colour, and focus drops from 0.10 to the hover alpha,
    // 0.08.
    static const ButtonStyle style = [] {
        ButtonStyle s = primaryButton();
        s.borderWidth = 1;
        s.content = s.fill;
        s.overlay = s.fill;
        s.states.focus = s.states.hover;
        return s;
    }();
    return style;
}

const ActionChipStyle &actionChip()
{
    // Focus is the highest overlay alpha here, yet StateAlphas::overlay tests pressed first, so a
    // focused chip goes from 0.12 to 0.10 when pressed. The 0.18 splash is a separate field that
    // overlay() never returns.
    static const ActionChipStyle style{
        .side = 48,
        .radius = 14,
        .iconSize = 22,
        .labelPixelSize = 18,
        .textRole = TextRole::bodyLarge,
        .textWeight = 600,
        .background = {ColorRole::surfaceContainerHighest},
        .content = {ColorRole::onSurfaceVariant},
        .overlay = {ColorRole::onSurface},
        .states = {.hover = 0.10, .focus = 0.12, .pressed = 0.10},
        .pressedSplash = 0.18,
        .hoverTipMs = 400,
        .longPressMs = 500,
    };
    return style;
}

// The divisor must stay 255.0: with integers 20 / 255 would be 0, where this gives about 0.078.
const FabStyle &fab()
{
    // The overlays are 20 and 26 of 255, as the button has always drawn them.
    static const FabStyle style{
        .side = 56,
        .radius = 16,
        .iconSize = 24,
        .plusStroke = 2,
        .plusInset = 5,
        .fill = {KitColor::accent},
        .content = {KitColor::onAccent},
        .shadow = {ColorRole::shadow, 40 / 255.0},
        .shadowOffset = 1,
        .states = {.hover = 20 / 255.0, .focus = 20 / 255.0, .pressed = 26 / 255.0},
    };
    return style;
}

const ChipsHaloStyle &chipsHalo()
{
    static const ChipsHaloStyle style{.padding = 4, .radius = 12, .backdrop = {ColorRole::surface, 0.85}};
    return style;
}

} // namespace facetkit::st
