#pragma once

// The look of the chat screen's frame: the header's title control, the
// "Add to contacts" strip, the search bar, the accessory slot and the edit
// banner over the composer. One default of each, in chat_frame_style.cpp.

#include "app/facetkit/style.h"

#include <QMargins>

namespace corvane {

using facetkit::ColorSpec;
using facetkit::KitColor;
using platform::ui::ColorRole;
using platform::ui::TextRole;

struct ChatFrameStyle {
    // The tappable title: avatar, title and an expand-more mark.
    qreal titleRadius = 0;
    QMargins titlePadding;
    int titleGap = 0;
    qreal avatarRadius = 0;
    int expandIconSize = 0;
    TextRole titleRole = TextRole::titleMedium;
    ColorSpec titleText;
    ColorSpec expandIcon;
    ColorSpec titleOverlay; // hover and press layer
    facetkit::StateAlphas titleStates;

    // The strip under the header that offers to add the peer.
    int stripHeight = 0;
    QMargins stripPadding;

    // The search header: the list background, a close cross.
    ColorSpec searchBackground;

    // The row over the composer changes height over this time.
    int accessoryMs = 0;

    // The banner over the composer field while editing.
    int editIconSize = 0;
    int editGap = 0;
    QMargins editPadding;
    TextRole editTextRole = TextRole::bodyMedium;
    ColorSpec editContent;

    // The failure sheet's icon.
    ColorSpec errorIcon;

    // The body's fill where the wallpaper is not drawn (the embedded box).
    ColorSpec background;
};

namespace st {
const ChatFrameStyle &chatFrame();
} // namespace st

} // namespace corvane
