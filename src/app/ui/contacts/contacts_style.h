#pragma once

// The styles of the contacts screens, the address card and the blocked
// list, kept beside them so a change here rebuilds only them.

#include "app/facetkit/style.h"

namespace facetkit {

// The address card: its header bar and the body under it.
struct ContactCardStyle {
    int headerSlot = 0;          // the square slots at both ends
    int roundButton = 0;         // the close and star buttons
    int roundIcon = 0;
    ColorSpec roundBackground;
    ColorSpec closeIcon;
    ColorSpec starIcon;
    StateAlphas states;
    int avatarRadius = 0;        // the stored picture beside the title
    int avatarGap = 0;
    int headerGap = 0;           // below the header bar
    int qrGap = 0;               // below the QR code
    // The badge on the own card's code.
    int badgeDiameter = 0;
    int badgeInset = 0;          // from the code's right and bottom edges
    int badgeRim = 0;
    ColorSpec badgeFill;
    ColorSpec badgeRimColor;
    ColorSpec badgeText;
    TextRole badgeRole = TextRole::labelLarge;
    int badgeWeight = 0;
    int actionsGap = 0;          // above and below the actions
    int chipSpacing = 0;         // between the action chips
    FixedColor sendColor;        // the Send message chip
};

// The contacts list, its group headings and the search rows.
struct ContactsListStyle {
    ColorSpec background;        // behind the cards
    ColorSpec emptyText;
    ColorSpec progress;
    int rowMinHeight = 0;
    QMargins rowPadding;         // inside the card
    int avatarRadius = 0;
    int checkGap = 0;
    int avatarGap = 0;
    TextRole titleRole = TextRole::titleMedium;
    int titleWeight = 0;
    ColorSpec title;
    int monoSize = 0;            // a nameless contact's address
    ColorSpec mono;
    ColorSpec selectedTint;      // over a selected row
    ColorSpec pressOverlay;
    StateAlphas states;
    int longPressMs = 0;
    QMargins headerPadding;      // around a heading
    TextRole headerRole = TextRole::labelLarge;
    int headerWeight = 0;
    ColorSpec headerText;
    int starGrowth = 0;          // the star is the heading's size plus this
    ColorSpec star;
    int sectionGap = 0;          // after each card
    int bottomSpace = 0;         // below the last card, for the add button
    int fabMargin = 0;
    ColorSpec searchBackground;
};

// The sheet of blocked addresses.
struct BlockedSheetStyle {
    int titleGap = 0;
    int bottomGap = 0;
    int maxListHeight = 0;       // the list scrolls beyond this
    int monoSize = 0;
    ColorSpec address;
    ColorSpec empty;
    int iconSize = 0;
    ColorSpec unblockIcon;
    int rowMinHeight = 0;
};

namespace st {
const ContactCardStyle &contactCard();
const ContactsListStyle &contactsList();
const BlockedSheetStyle &blockedSheet();
} // namespace st

} // namespace facetkit
