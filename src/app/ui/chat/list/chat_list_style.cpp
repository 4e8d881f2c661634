/*
 * Holds the sizes, colours and timings of the chat rows, the unread badge and the screens around
 * them. Each accessor builds its constant table on the first call and returns the same object
 * afterwards, so callers may keep the reference.
 */
#include "app/ui/chat/list/chat_list_style.h"

namespace facetkit::st {

const ChatListItemStyle &chatListItem()
{
    static const ChatListItemStyle style{
        .minHeight = 60,
        .padding = {16, 8, 16, 8},
        .avatarRadius = 20,
        .checkGap = 12,
        .avatarGap = 12,
        .lineGap = 4,
        .timeGap = 8,
        .badgeGap = 8,
        .titleSize = 16,
        .titleWeight = 400,
        .title = {KitColor::listItemText},
        .background = {KitColor::listItem},
        .highlight = {ColorRole::primary, 0.12},
        .overlay = {ColorRole::onSurface},
        .states = stateAlphas(),
        .longPressMs = 500,
    };
    return style;
}

const UnreadBadgeStyle &unreadBadge()
{
    // The radius is half the height, which gives round ends. The minimum width equals the height,
    // so a short count sits in a circle.
    static const UnreadBadgeStyle style{
        .height = 20,
        .minWidth = 20,
        .sidePadding = 6,
        .radius = 10,
        .textSize = 12,
        .textWeight = 600,
        .fill = {KitColor::accent},
        .text = {KitColor::onAccent},
    };
    return style;
}

const ChatListStyle &chatList()
{
    static const ChatListStyle style{
        .listBackground = {KitColor::listItem},
        .separator = {KitColor::listSeparator},
        .separatorHeight = 1,
        .progress = {KitColor::accent},
        .fabMargin = 16,
        .scrollMs = 120,
    };
    return style;
}

} // namespace facetkit::st
