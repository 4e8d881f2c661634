#pragma once

// The chats list's own styles (the rows, the unread badge, the screens
// around them), kept beside the screens so a change here rebuilds only them.

#include "app/facetkit/style.h"

namespace facetkit {

// One row of the chats list and of the chat search.
struct ChatListItemStyle {
    int minHeight = 0;
    QMargins padding;
    int avatarRadius = 0;
    int checkGap = 0;        // after the selection check
    int avatarGap = 0;       // after the avatar
    int lineGap = 0;         // between the two lines
    int timeGap = 0;         // before the time
    int badgeGap = 0;        // before the unread badge
    int titleSize = 0;       // logical pixels at text scale 1
    int titleWeight = 0;
    ColorSpec title;
    ColorSpec background;    // the light theme's row; none in the dark theme
    ColorSpec highlight;     // laid over the list-item colour
    ColorSpec overlay;       // the press and hover layer
    StateAlphas states;
    int longPressMs = 0;
};

// The unread count of a row: a pill in the accent with the count in full.
struct UnreadBadgeStyle {
    int height = 0;
    int minWidth = 0;
    int sidePadding = 0;     // each side
    qreal radius = 0;
    int textSize = 0;
    int textWeight = 0;
    ColorSpec fill;
    ColorSpec text;
};

// The chats screen and the search screen around the rows.
struct ChatListStyle {
    ColorSpec listBackground;
    ColorSpec separator;
    int separatorHeight = 0;
    ColorSpec progress;
    int fabMargin = 0;
    int scrollMs = 0;
};

namespace st {
const ChatListItemStyle &chatListItem();
const UnreadBadgeStyle &unreadBadge();
const ChatListStyle &chatList();
} // namespace st

} // namespace facetkit

