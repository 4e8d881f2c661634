/*
 * Holds the default pill style, built on first use and kept until the program exits, so widgets
 * can refer to it.
 */
#include "app/ui/shared/chat_pills_style.h"

namespace corvane::st {

using facetkit::KitColor;
using platform::ui::ColorRole;

const ChatPillStyle &chatPill()
{
    // Fields not named here, such as accent and hintRole, keep the defaults of the struct.
    static const ChatPillStyle style{
        .neutral = {.light = 0x99DDE2E8u, .dark = 0x9934343Au}, // at 60 %
        .neutralText = {ColorRole::onSurfaceVariant, 1.0},
        .accentText = {KitColor::onAccent, 1.0},
        .radius = 12,
        .padding = QMargins(10, 4, 10, 4),
        .spacing = 8,
        .hintMaxWidth = 420,
        .hintMargin = 24,
        .promoRadius = 16,
        .promoPadding = QMargins(12, 8, 8, 8),
        .promoLogo = 16,
        .promoClose = 14,
        .promoGap = 8,
    };
    return style;
}

} // namespace corvane::st
