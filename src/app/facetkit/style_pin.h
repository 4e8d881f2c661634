#pragma once

// The PIN pad, the PIN page around it and the frame of full-window entry pages.
// One default of each, in style_pin.cpp.

#include "app/facetkit/style_indicators.h"

namespace facetkit {

// The PIN pad: the dots row, the spinner that stands in for it during a long
// check, and the keypad.
struct PinPadStyle {
    // A dot: a ring, and inside it a disc that grows in when filled.
    int dotSize = 0;
    qreal dotRingWidth = 0;
    int dotFillMs = 0;
    ColorSpec ring;
    ColorSpec errorRing;
    ColorSpec disc;
    // Space at each side of a dot, by PIN length: up to 5, 6 or 7, 8 and more.
    int dotMarginShort = 0;
    int dotMarginMedium = 0;
    int dotMarginLong = 0;
    // The − and + keys around the dots, each in a box that stays in place.
    int lengthKeyBoxWidth = 0;
    int lengthKeySize = 0;
    int lengthKeyIconSize = 0;
    ColorSpec lengthKeyIcon;

    TextRole promptRole = TextRole::bodyLarge;
    ColorSpec prompt;
    int promptGap = 0;
    int rowHeight = 0;
    ProgressRingStyle spinner;
    qreal shakeAmplitude = 0;            // the row moves out by up to half of it
    int padGap = 0;

    // The keypad.
    int padMaxWidth = 0;
    QSize keySize;
    qreal keyRadius = 0;
    TextRole digitRole = TextRole::headlineMedium;
    int digitWeight = 0;
    ColorSpec digit;
    ColorSpec keyIcon;
    int backspaceIconSize = 0;
    int clearIconSize = 0;
    ColorSpec keyOverlay;
    StateAlphas keyStates;
    qreal busyPadOpacity = 0;            // while the spinner shows
    int padFadeMs = 0;
};

// The full PIN page: title, header and the pad in a column of limited width.
struct PinPadScaffoldStyle {
    int maxWidth = 0;
    int titleTop = 0;
    TextRole titleRole = TextRole::titleLarge;
    int titleWeight = 0;
    qreal titleSizeFactor = 0;           // of the title role's size
    ColorSpec title;
    int bottomGap = 0;
};

// The frame of the full-window pages a person passes before the app opens:
// plain in a narrow window, a card over the wallpaper in a wide one.
struct AuthScaffoldStyle {
    ColorSpec background;                // behind bar, body and bottom
    int cardWidth = 0;
    qreal cardHeightFactor = 0;          // of the window's height
    int cardMaxHeight = 0;
    qreal cardRadius = 0;
    ColorSpec card;
    int shadowElevation = 0;
    ColorSpec shadow;
};

namespace st {
const PinPadStyle &pinPad();
const PinPadScaffoldStyle &pinPadScaffold();
const AuthScaffoldStyle &authScaffold();
} // namespace st

} // namespace facetkit
