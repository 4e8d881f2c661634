#pragma once

// Metrics and colours of the offer sheets: the companion link, the update
// offer, the keyboard-fixer promotion and the companion sign-in.

#include "app/facetkit/style.h"

namespace corvane {

using facetkit::ColorSpec;
using facetkit::FixedColor;
using platform::ui::ColorRole;
using platform::ui::TextRole;

struct LinkTalvinStyle {
    int logo = 56;
    int logoGap = 12;
    TextRole bodyRole = TextRole::bodyLarge;
    // The name pill in the empty conversation's line.
    TextRole lineRole = TextRole::bodyMedium;
    ColorSpec lineText{ColorRole::onSurface}; // as the empty chat's hint card writes
    qreal pillRadius = 10;
    QRgb pillDark = qRgb(85, 85, 94);
    int pillLogo = 14;
    int pillGap = 4;
    QMargins pillPadding{6, 2, 8, 2};
    TextRole pillRole = TextRole::bodySmall;
    int pillWeight = 600;
    ColorSpec pillText{ColorRole::onSurface};
};

struct UpdateOfferStyle {
    int dateSize = 13;
    ColorSpec secondary{facetkit::KitColor::listSecondary};
    int notesGap = 10;
    TextRole headingRole = TextRole::bodyMedium; // 14
    int headingWeight = 600;
    int noteGap = 6;
    int bulletGap = 8;
    TextRole noteRole = TextRole::bodyMedium;
    ColorSpec text{ColorRole::onSurface};
};

struct RetyvoPromoStyle {
    int logo = 56;
    int logoGap = 12;
    TextRole textRole = TextRole::bodyLarge; // 16
    int textWeight = 400;
    ColorSpec text{ColorRole::onSurface};
};

struct CvLoginCodeStyle {
    int iconGap = 16;
    TextRole messageRole = TextRole::bodyLarge;
    ColorSpec message{ColorRole::onSurface};
    int codeGap = 16;
    int codeSize = 32;
    qreal codeSpacing = 4;
    int detailGap = 12;
    int detailSize = 13;
    int detailMaxHeight = 160;
    ColorSpec detail{facetkit::KitColor::listSecondary};
    int buttonGap = 24;
    int buttonSpacing = 8;
};

namespace st {
const LinkTalvinStyle &linkTalvin();
const UpdateOfferStyle &updateOffer();
const RetyvoPromoStyle &retyvoPromo();
const CvLoginCodeStyle &cvLoginCode();
} // namespace st

} // namespace corvane
