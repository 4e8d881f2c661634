#pragma once

// The shared pieces of the screens: the peer avatar and the amber caution card.
// One default of each, in shared_style.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

// The round avatar of a person or a paired application.
struct PeerAvatarStyle {
    ColorSpec background;      // behind the picture and the initials
    ColorSpec initials;
    TextRole initialsRole = TextRole::bodyMedium;
    int initialsWeight = 0;
    // The notes chat's own fallback: a filled circle with a bookmark.
    ColorSpec notesFill;
    ColorSpec notesIcon;
    int notesIconGrowth = 0;   // the icon is the radius plus this
    // The small own-avatar icon of the shell and the settings.
    int ownerRadius = 0;
};

// The amber box of cautions.
struct WarningHintCardStyle {
    FixedColor amber;
    qreal amberAlpha = 0;      // over the surface
    ColorSpec surface;
    int padding = 0;
    qreal radius = 0;
    TextRole titleRole = TextRole::bodyMedium;
    int titleWeight = 0;
    int titleGap = 0;
    TextRole textRole = TextRole::bodyMedium;
    ColorSpec text;
};

namespace st {
const PeerAvatarStyle &peerAvatar();
const WarningHintCardStyle &warningHintCard();
} // namespace st

} // namespace facetkit
