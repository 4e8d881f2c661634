/*
 * Supplies the chat list's looks as shared constants, each built on first use and kept for the
 * life of the process, so callers may hold the references. Colours named by role are turned into
 * real ones by the code that paints.
 */
#include "app/ui/chat/conversation/chat_screen_style.h"

namespace corvane::st {

// Designated initializers must follow the order of the struct's fields. A field left out, such as
// bodyRole or link, keeps the default from the header. As numbers: 0.75 of a list 640 wide is the
// 480 of maxWidth, and a flashSwellPart of 0.25 is 375 ms of the 1500 ms flash.
const MessageBubbleStyle &messageBubble()
{
    static const MessageBubbleStyle style{
        .palette = facetkit::st::bubblePalette(),
        .radius = 14,
        .padding = QMargins(12, 8, 12, 6),
        // Two bubbles stand 8 apart: a clear gap over the wallpaper rather
        // than a sliver of its digits that reads as a dashed line.
        .rowMargin = QMargins(10, 4, 10, 4),
        .minWidth = 64,
        .widthFactor = 0.75,
        .tableWidthFactor = 0.92,
        .maxWidth = 480,
        .editedPixelSize = 11,
        .timeGap = 2,
        .timeRowSpacing = 4,
        .timeAlpha = 0.55,
        .statusIconSize = 14,
        .codeAlpha = 0.10,
        .ruleWidth = 0.5,
        .ruleAlpha = 0.15,
        .barHeight = 38,
        .barIconSize = 18,
        .barIconGap = 6,
        .barLabelWeight = 500,
        .companionWidth = 44,
        .disabledAlpha = 0.38,
        .statusLineGap = 8,
        .jumboLineHeight = 1.05,
        .jumboTime = {ColorRole::onSurfaceVariant, 1.0},
        .fileBadge = 40,
        .fileIcon = 22,
        .fileGap = 10,
        .outgoingBadge = 0x40FFFFFFu, // white at 25 %
        .incomingBadgeAlpha = 0.15,
        .fileSizeAlpha = 0.70,
        .checkGap = 8,
        .flashMs = 1500,
        .flashSwell = 0.07,
        .flashSwellPart = 0.25,
        .flashAlpha = 0.35,
        .longPressMs = 500,
        .tapSlop = 6,
    };
    return style;
}

const MessageListStyle &messageList()
{
    static const MessageListStyle style{
        .background = {KitColor::listBackground, 1.0},
        .chipHeight = 40,
        .dividerHeight = 40,
        .bubbleBaseHeight = 48,
        .lineHeight = 22,
        .charsPerLine = 42,
        .handoffExtra = 64,
        .fileHeight = 76,
        .jumboHeight = 90,
        .jumpAlignment = 0.5,
        .jumpMs = 200,
    };
    return style;
}

// The values of this style and the next are the header's member defaults, so a change belongs
// there.
const MessageSelectionBarStyle &messageSelectionBar()
{
    static const MessageSelectionBarStyle style;
    return style;
}

const MessageMetaStyle &messageMeta()
{
    static const MessageMetaStyle style;
    return style;
}

} // namespace corvane::st
