#pragma once

// The lock screen and the pairing confirmation sheet. One default of each, in
// lock_style.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

struct LockScreenStyle {
    int fingerprintSize = 0;
    ColorSpec fingerprint;
};

struct PairingSheetStyle {
    int avatarRadius = 0;
    int avatarGap = 0;       // between the avatar and the code
    qreal codeSize = 0;
    int codeWeight = 0;
    qreal codeLetterSpacing = 0;
    ColorSpec code;
};

namespace st {
const LockScreenStyle &lockScreen();
const PairingSheetStyle &pairingSheet();
} // namespace st

} // namespace facetkit
