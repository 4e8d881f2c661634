/*
 * Builds each style once, in a function-local static on its first call, and returns that same
 * const instance ever after, so callers may keep the reference.
 */
#include "app/ui/lock/lock_style.h"

namespace facetkit::st {

const LockScreenStyle &lockScreen()
{
    static const LockScreenStyle style{
        .fingerprintSize = 28,
        .fingerprint = {KitColor::accent},
    };
    return style;
}

const PairingSheetStyle &pairingSheet()
{
    static const PairingSheetStyle style{
        .avatarRadius = 28,
        .avatarGap = 12,
        .codeSize = 34,
        .codeWeight = 600,
        .codeLetterSpacing = 6,
        .code = {ColorRole::onSurface},
    };
    return style;
}

} // namespace facetkit::st
