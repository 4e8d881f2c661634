/*
 * Each style is a function-local static, built on the first call and handed out by const
 * reference, so a caller may keep the reference for the rest of the run.
 */
#include "app/ui/shared/shared_style.h"

namespace facetkit::st {

const PeerAvatarStyle &peerAvatar()
{
    // One background for everybody: nothing is derived from the address.
    static const PeerAvatarStyle style{
        .background = {KitColor::accent, 0.15},
        .initials = {KitColor::accent},
        .initialsRole = TextRole::bodyMedium,
        .initialsWeight = 600,
        .notesFill = {KitColor::accent},
        .notesIcon = {KitColor::onAccent},
        .notesIconGrowth = 2,
        .ownerRadius = 12,
    };
    return style;
}

const WarningHintCardStyle &warningHintCard()
{
    // Both amber values are the same, so a change of theme reaches the card through the surface
    // and text roles.
    static const WarningHintCardStyle style{
        .amber = {0xFFFFC107u, 0xFFFFC107u},
        .amberAlpha = 0.18,
        .surface = {ColorRole::surface},
        .padding = 12,
        .radius = 12,
        .titleRole = TextRole::bodyMedium,
        .titleWeight = 600,
        .titleGap = 6,
        .textRole = TextRole::bodyMedium,
        .text = {ColorRole::onSurface},
    };
    return style;
}

} // namespace facetkit::st
