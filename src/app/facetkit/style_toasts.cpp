#include "app/facetkit/style_toasts.h"

namespace facetkit::st {

const ToastStyle &toast()
{
    // The pill: the accent at 85 % with elevation 4 in a shadow of the
    // accent at 35 %; two seconds shown, 200 ms fades.
    static const ToastStyle style{
        .durationMs = 2000,
        .fadeMs = 200,
        .frameMs = 16,
        .bottomGap = 32,
        .sideMargin = 24,
        .padding = {14, 10, 14, 10},
        .radius = 18,
        .background = {KitColor::accent, 0.85},
        .shadow = {KitColor::accent, 0.35},
        .shadowBlur = 6,
        .shadowOffsetY = 2,
        .text = {KitColor::onAccent},
        .textRole = TextRole::bodySmall,
        .lineHeight = 1.25,
    };
    return style;
}

} // namespace facetkit::st
