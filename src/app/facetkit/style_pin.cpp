/*
 * Sets up the styles of the PIN pad, the PIN page and the entry page frame. Values shared with
 * other styles, namely the ring's turn time, the reading width and the state alphas, are read
 * through their accessors during the first call and stored from then on.
 */
#include "app/facetkit/style_pin.h"

#include "app/facetkit/style_bars.h"

namespace facetkit::st {

const PinPadStyle &pinPad()
{
    // Dot margins shrink as the PIN grows, to hold the row's width down: 5 dots take 5 * (18 + 24)
    // = 210 px, 6 take 204, 7 take 238 and 8 take 240. With both 40 px key boxes, 8 dots come to
    // 320, the pad's maximum width.
    static const PinPadStyle style{
        .dotSize = 18,
        .dotRingWidth = 2,
        .dotFillMs = 220,
        .ring = {KitColor::accent},
        .errorRing = {ColorRole::error},
        .disc = {KitColor::accent},
        .dotMarginShort = 12,
        .dotMarginMedium = 8,
        .dotMarginLong = 6,
        .lengthKeyBoxWidth = 40,
        .lengthKeySize = 32,
        .lengthKeyIconSize = 22,
        .lengthKeyIcon = {ColorRole::onSurface},
        .promptRole = TextRole::bodyLarge,
        .prompt = {ColorRole::onSurface},
        .promptGap = 20,
        .rowHeight = 48,
        .spinner = {.diameter = 18, .stroke = 2.5, .color = {KitColor::accent}, .turnMs = progressRing().turnMs},
        .shakeAmplitude = 32,
        .padGap = 20,
        .padMaxWidth = 320,
        .keySize = {80, 60},
        .keyRadius = 8,
        .digitRole = TextRole::headlineMedium,
        .digitWeight = 500,
        .digit = {ColorRole::onSurface},
        .keyIcon = {ColorRole::onSurface},
        .backspaceIconSize = 24,
        .clearIconSize = 28,
        .keyOverlay = {ColorRole::onSurface},
        .keyStates = stateAlphas(),
        .busyPadOpacity = 0.35,
        .padFadeMs = 150,
    };
    return style;
}

const PinPadScaffoldStyle &pinPadScaffold()
{
    static const PinPadScaffoldStyle style{
        .maxWidth = contentWidth().readingWidth,
        .titleTop = 24,
        .titleRole = TextRole::titleLarge,
        .titleWeight = 700,
        .titleSizeFactor = 2,
        .title = {ColorRole::onSurface},
        .bottomGap = 16,
    };
    return style;
}

// The height limit takes over in windows above about 847 px: 85 % of 800 is 680, while 85 % of
// 1000 would be 850 and exceeds 720.
const AuthScaffoldStyle &authScaffold()
{
    // The card: the sheet colour, elevation 6 with a shadow of black at 26 %.
    static const AuthScaffoldStyle style{
        .background = {KitColor::listBackground},
        .cardWidth = 480,
        .cardHeightFactor = 0.85,
        .cardMaxHeight = 720,
        .cardRadius = 14,
        .card = {ColorRole::surfaceContainerLow},
        .shadowElevation = 6,
        .shadow = {ColorRole::shadow, 0.26},
    };
    return style;
}

} // namespace facetkit::st
