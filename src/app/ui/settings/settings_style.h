#pragma once

// The styles of the settings screens, kept beside them so a change here
// rebuilds only them.

#include "app/facetkit/style_indicators.h"

#include <QMargins>

namespace facetkit {

struct SettingsScreenStyle {
    int contentMaxWidth = 0;       // a section, the profile and the data screen
    ColorSpec background;          // behind the cards
    QMargins listPadding;          // around the cards of a scrolling list
    // The Data row's badge.
    ColorSpec badgeRing;
    ColorSpec badgeFill;
    ColorSpec badgeDangerFill;
    // The product mark of an "Our apps" row.
    int appMarkSide = 0;
    // A line of text inside a card (no connected apps, no words yet).
    QMargins cardTextPadding;
    TextRole cardTextRole = TextRole::bodyMedium;
    ColorSpec emptyAppsText;
    ColorSpec emptyWordsText;
    // The round icon button at the end of a row (remove a word, revoke).
    int rowButton = 0;
    int rowButtonIcon = 0;
    ColorSpec rowButtonGlyph;
    ColorSpec revokeGlyph;
    StateAlphas rowButtonStates;
    // The linked application's avatar.
    int appAvatarRadius = 0;
    // The spinners: the page's while the apps load, the About row's small one.
    ProgressRingStyle pageSpinner;
    QMargins pageSpinnerPadding;
    ProgressRingStyle rowSpinner;
};

// The seed phrase sheet.
struct SeedPhraseSheetStyle {
    int qrSide = 0;
    int qrMargin = 0;
    int gap = 0;                   // between the blocks
    TextRole wordsRole = TextRole::bodyLarge;
    QString wordsFamily;
    ColorSpec wordsColor;
    TextRole warningRole = TextRole::bodySmall;
    ColorSpec warningColor;
    int buttonGap = 0;
    int buttonIcon = 0;
};

namespace st {
const SettingsScreenStyle &settingsScreen();
const SeedPhraseSheetStyle &seedPhraseSheet();
} // namespace st

} // namespace facetkit
