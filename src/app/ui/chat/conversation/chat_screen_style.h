#pragma once

// The look of the chat screen's message list: bubbles and the list's
// own metrics. One default of each, in chat_screen_style.cpp.

#include "app/facetkit/style.h"
#include "app/ui/shared/bubble_palette_style.h"

#include <QMargins>

namespace corvane {

using facetkit::ColorSpec;
using facetkit::FixedColor;
using facetkit::KitColor;
using facetkit::Role;
using platform::ui::ColorRole;
using platform::ui::TextRole;

struct MessageBubbleStyle {
    BubblePaletteStyle palette; // the fills and the text on them

    qreal radius = 0;
    QMargins padding;           // inside the bubble
    QMargins rowMargin;         // around each row, to the list's edges
    int minWidth = 0;
    qreal widthFactor = 0;      // of the list's width
    qreal tableWidthFactor = 0; // for a text holding a table
    int maxWidth = 0;

    TextRole bodyRole = TextRole::bodyLarge;  // a text message
    TextRole noteRole = TextRole::bodyMedium; // a file's note
    TextRole timeRole = TextRole::labelSmall;
    qreal editedPixelSize = 0;
    int timeGap = 0;          // between the text and the time row
    int timeRowSpacing = 0;   // between the edited mark, the time and the tick
    qreal timeAlpha = 0;      // of the text colour
    int statusIconSize = 0;
    qreal codeAlpha = 0;      // code fill, of the text colour
    Role link = KitColor::accent;

    // The hand-out state line and bar.
    qreal ruleWidth = 0;
    qreal ruleAlpha = 0;
    int barHeight = 0;
    int barIconSize = 0;
    int barIconGap = 0;
    TextRole barLabelRole = TextRole::labelMedium;
    int barLabelWeight = 0;
    int companionWidth = 0;
    qreal disabledAlpha = 0;
    int statusLineGap = 0;

    // Jumbo emoji: no bubble, the time under it in a quiet colour.
    qreal jumboLineHeight = 0;
    ColorSpec jumboTime;

    // The plain-file body.
    int fileBadge = 0;
    int fileIcon = 0;
    int fileGap = 0;
    QRgb outgoingBadge = 0;  // white, faded
    qreal incomingBadgeAlpha = 0; // the accent, faded
    qreal fileSizeAlpha = 0;

    int checkGap = 0; // between the selection check and the bubble

    // The flash after a jump.
    int flashMs = 0;
    qreal flashSwell = 0;
    qreal flashSwellPart = 0; // of the run
    qreal flashAlpha = 0;

    int longPressMs = 0;
    int tapSlop = 0; // a press that moves further is no tap
};

struct MessageListStyle {
    ColorSpec background; // behind the list until the frame lays its wallpaper
    // Heights the list assumes before it builds a row.
    int chipHeight = 0;
    int dividerHeight = 0;
    int bubbleBaseHeight = 0;
    int lineHeight = 0;
    int charsPerLine = 0;
    int handoffExtra = 0;
    int fileHeight = 0;
    int jumboHeight = 0;
    // The jump to a message.
    qreal jumpAlignment = 0;
    int jumpMs = 0;
};

namespace st {
const MessageBubbleStyle &messageBubble();
const MessageListStyle &messageList();
} // namespace st

} // namespace corvane
