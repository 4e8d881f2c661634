#pragma once

// The look of the chat screen's message list: bubbles, the list's own
// metrics, the bar of a selection and the metadata sheet. One default of
// each, in chat_screen_style.cpp.

#include "app/facetkit/style.h"
#include "app/facetkit/style_messages.h"

#include <QMargins>

namespace corvane {

using facetkit::ColorSpec;
using facetkit::FixedColor;
using facetkit::KitColor;
using facetkit::Role;
using platform::ui::ColorRole;
using platform::ui::TextRole;

struct MessageBubbleStyle {
    facetkit::BubblePaletteStyle palette; // the fills and the text on them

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

// The bar in the composer's place while messages are selected.
struct MessageSelectionBarStyle {
    int height = 48;  // the buttons' row; it grows with the text scale
    int spacing = 12; // between the two buttons
    // Below the buttons the bar keeps the composer's bottom room, so it does
    // not end flush with the window's edge.
    QMargins padding{12, 8, 12, 8};
    // The bar stands in the composer's place over the wallpaper, which must
    // not run through the buttons' labels.
    facetkit::ColorSpec background{facetkit::KitColor::listBackground};
    int iconSize = 18;
    facetkit::ColorSpec content{facetkit::KitColor::accent};
    facetkit::ColorSpec destructive{facetkit::KitColor::destructive};
    qreal disabledAlpha = 0.38;
    int changeMs = 200; // a change of the bar's colours (a selection, a theme)
};

// The metadata sheet: the title, the framed text and the copy button.
struct MessageMetaStyle {
    facetkit::TextRole titleRole = facetkit::TextRole::titleLarge;
    int titleWeight = 600;
    facetkit::ColorSpec title{facetkit::ColorRole::onSurface};
    int gap = 16;
    qreal maxHeightShare = 0.4; // of the window's height
    int radius = 12;
    int border = 1;
    facetkit::ColorSpec frame{facetkit::ColorRole::outlineVariant};
    QMargins textPadding{12, 10, 12, 10};
    int textSize = 13;
    facetkit::ColorSpec text{facetkit::ColorRole::onSurface};
};

namespace st {
const MessageBubbleStyle &messageBubble();
const MessageListStyle &messageList();
const MessageSelectionBarStyle &messageSelectionBar();
const MessageMetaStyle &messageMeta();
} // namespace st

} // namespace corvane
