#pragma once

// The kit's styles as data. Every colour comes from a theme role (at an
// alpha where a state asks for one); every kit widget takes a small style
// struct of its metrics, roles and state alphas. The default instances all
// live in style.cpp, under namespace facetkit::st, so a screen composes a
// style from a default instead of copying a size, an alpha or a colour.

#include "platform/ui/theme.h"

#include <QColor>
#include <QSize>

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

} // namespace facetkit

// ---- pin_pad.h, auth_scaffold.h -------------------------------------------

namespace facetkit {

// The PIN pad: the dots row, the spinner that stands in for it during a long
// check, and the keypad.
struct PinPadStyle {
    // A dot: a ring, and inside it a disc of the accent that grows in.
    int dotSize = 18;
    qreal dotRingWidth = 2;
    int dotFillMs = 220;
    QColor accent;                       // ring and disc
    ColorSpec errorRing{ColorRole::error};
    // Space at each side of a dot, by PIN length: up to 5, 6 or 7, 8 and more.
    int dotMarginShort = 12;
    int dotMarginMedium = 8;
    int dotMarginLong = 6;
    // The − and + keys around the dots, each in a box that stays in place.
    int lengthKeyBoxWidth = 40;
    int lengthKeyIconSize = 22;
    int lengthKeySize = 32;
    ColorSpec lengthKeyIcon{ColorRole::onSurface};

    platform::ui::TextRole promptRole = platform::ui::TextRole::bodyLarge;
    ColorSpec prompt{ColorRole::onSurface};
    int promptGap = 20;
    int rowHeight = 48;
    int spinnerSize = 18;
    qreal spinnerStroke = 2.5;
    qreal shakeAmplitude = 32;           // the row moves out by up to half of it
    int padGap = 20;

    // The keypad.
    int padMaxWidth = 320;
    QSize keySize{80, 60};
    qreal keyRadius = 8;
    platform::ui::TextRole digitRole = platform::ui::TextRole::headlineMedium;
    int digitWeight = 500;
    ColorSpec digit{ColorRole::onSurface};
    ColorSpec keyIcon{ColorRole::onSurface};
    int backspaceIconSize = 24;
    int clearIconSize = 28;
    ColorSpec keyOverlay{ColorRole::onSurface};
    StateAlphas keyStates;
    qreal busyPadOpacity = 0.35;         // while the spinner shows
    int padFadeMs = 150;
};

// The full PIN page: title, header and the pad in a column of limited width.
struct PinPadScaffoldStyle {
    int maxWidth = 640;
    int titleTop = 24;
    platform::ui::TextRole titleRole = platform::ui::TextRole::titleLarge;
    int titleWeight = 700;
    qreal titleSizeFactor = 2;           // of the title role's size
    ColorSpec title{ColorRole::onSurface};
    int bottomGap = 16;
};

// The frame of the lock and onboarding screens: plain in a narrow window, a
// card over the wallpaper in a wide one.
struct AuthScaffoldStyle {
    int cardWidth = 480;
    qreal cardHeightFactor = 0.85;       // of the window's height
    int cardMaxHeight = 720;
    qreal cardRadius = 14;
    ColorSpec card{ColorRole::surfaceContainerLow};
    // The card's shadow: elevation 6, black at 26 %.
    int shadowElevation = 6;
    ColorSpec shadow{ColorRole::shadow, 0.26};
};

namespace st {
const PinPadStyle &pinPad();
const PinPadScaffoldStyle &pinPadScaffold();
const AuthScaffoldStyle &authScaffold();
} // namespace st

} // namespace facetkit
