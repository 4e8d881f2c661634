/*
 * Supplies the single shared set of measures, colours and state opacities for the chat frame,
 * returned by constant reference.
 */
#include "app/ui/chat/conversation/chat_frame_style.h"

namespace corvane::st {

const ChatFrameStyle &chatFrame()
{
    // Built on the first call and reused afterwards, so references stay valid until the program
    // exits. Designated initializers must follow the declaration order in ChatFrameStyle, and a
    // field omitted here keeps the default given there.
    static const ChatFrameStyle style{
        .titleRadius = 24,
        .titlePadding = QMargins(4, 4, 8, 4),
        .titleGap = 10,
        .avatarRadius = 16,
        .expandIconSize = 20,
        .titleRole = TextRole::titleMedium,
        .titleText = {ColorRole::onSurface},
        .expandIcon = {ColorRole::onSurfaceVariant},
        .titleOverlay = {ColorRole::onSurface},
        .titleStates = {.hover = 0.08, .focus = 0.10, .pressed = 0.10, .disabledContent = 1.0, .disabledContainer = 0},
        .stripHeight = 56,
        .stripPadding = QMargins(16, 4, 16, 8),
        .searchBackground = {KitColor::listBackground},
        .accessoryMs = 200,
        .editIconSize = 16,
        .editGap = 8,
        .editPadding = QMargins(12, 6, 4, 2),
        .editTextRole = TextRole::bodyMedium,
        .editContent = {ColorRole::onSurfaceVariant},
        .errorIcon = {KitColor::destructive},
        .background = {KitColor::listBackground},
    };
    return style;
}

} // namespace corvane::st
