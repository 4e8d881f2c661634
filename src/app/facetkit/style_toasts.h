#pragma once

// Toasts. One default of each, in style_toasts.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

// A toast: its timing, where it sits and its pill.
struct ToastStyle {
    int durationMs = 0;        // from insertion to the start of the fade-out
    int fadeMs = 0;            // each of the fades
    int frameMs = 0;           // repaint interval while fading
    int bottomGap = 0;         // above the window's bottom
    int sideMargin = 0;        // kept free at each side
    QMargins padding;
    qreal radius = 0;
    ColorSpec background;
    ColorSpec shadow;
    int shadowBlur = 0;
    int shadowOffsetY = 0;
    ColorSpec text;
    TextRole textRole = TextRole::bodySmall;
    qreal lineHeight = 0;      // a factor of the font size
};

namespace st {
const ToastStyle &toast();
} // namespace st

} // namespace facetkit
