#pragma once

// The onboarding pages: welcome, seed creation, key derivation and security
// setup. One default of each, in onboarding_style.cpp.

#include "app/facetkit/style_sheets.h"

namespace facetkit {

// The welcome page: name, logo, the agreement line and the two ways in.
struct WelcomeStyle {
    int top = 0;
    TextRole titleRole = TextRole::titleLarge;
    int titleWeight = 0;
    qreal titleSizeFactor = 0;           // of the title role's size
    ColorSpec title;
    int logoSize = 0;                    // the most it is drawn at
    int sideMargin = 0;
    // The agreement paragraph and its links.
    int agreementGap = 0;                // above and below it
    TextRole agreementRole = TextRole::bodySmall;
    ColorSpec agreementText;
    ColorSpec link;
    int linkReachX = 0;                  // how far a link's tap area reaches beside it
    int linkReachY = 0;                  // and above and below it
    int buttonGap = 0;
};

// The page that shows a new seed phrase.
struct SeedCreateStyle {
    int margin = 0;                      // left, top and right of the top block
    int chipGap = 0;                     // between chips, both ways
    QMargins chipPadding;
    qreal chipRadius = 0;
    ColorSpec chip;
    ColorSpec chipText;
    TextRole chipRole = TextRole::labelLarge;
    int sectionGap = 0;
    int buttonGap = 0;
    int checkGap = 0;                    // between the check box and its text
    TextRole checkRole = TextRole::bodyMedium;
    ColorSpec checkText;
    int nextGap = 0;                     // above the Next button
};

// The card that derives and stores the keys, and its error view.
struct DeriveKeysStyle {
    int maxWidth = 0;
    int padding = 0;
    SheetSurfaceStyle card;              // the dialog card, in the list background
    ColorSpec spinner;
    int spinnerDiameter = 0;
    int spinnerGap = 0;
    TextRole titleRole = TextRole::titleMedium;
    int titleGap = 0;
    TextRole explainRole = TextRole::bodySmall;
    ColorSpec secondary;
    int errorIconSize = 0;
    ColorSpec errorIcon;
    int errorIconGap = 0;
    TextRole messageRole = TextRole::bodyMedium;
    // The flat text buttons (details, copy, contact support).
    TextRole textButtonRole = TextRole::labelLarge;
    ColorSpec textButton;
    StateAlphas textButtonStates;
    QMargins textButtonPadding;
    qreal textButtonRadius = 0;
    int smallIconSize = 0;
    int smallIconGap = 0;
    TextRole detailsRole = TextRole::bodySmall;
    int detailsMaxHeight = 0;
    int retryGap = 0;
    int supportGap = 0;
};

// The last onboarding page: the two security settings.
struct SecuritySetupStyle {
    int leadingIconSize = 0;
    int leadingIconInset = 0;            // from the start edge, in place of a back button
    ColorSpec leadingIcon;
    QMargins body;
    TextRole introRole = TextRole::bodyMedium;
    ColorSpec intro;
    int introGap = 0;
    int hintGap = 0;
};

namespace st {
const WelcomeStyle &welcome();
const SeedCreateStyle &seedCreate();
const DeriveKeysStyle &deriveKeys();
const SecuritySetupStyle &securitySetup();
} // namespace st

} // namespace facetkit
