/*
 * Gives the contact card, the contacts list and the blocked sheet their sizes and colours as three
 * constant structs. Each function builds its struct on the first call and returns a reference to
 * that same object from then on, so callers may keep the reference. Apart from sendColor, the
 * colours are named by role rather than given as values.
 */
#include "app/ui/contacts/contacts_style.h"

namespace facetkit::st {

const ContactCardStyle &contactCard()
{
    // The initialisers must keep the order in which the header declares the fields. A field left
    // out silently takes the header's default.
    static const ContactCardStyle style{
        .headerSlot = 40,
        .roundButton = 36,
        .roundIcon = 20,
        .roundBackground = {ColorRole::surfaceContainerHighest},
        .closeIcon = {ColorRole::onSurface},
        .starIcon = {KitColor::accent},
        .states = stateAlphas(),
        .avatarRadius = 16,
        .avatarGap = 8,
        .headerGap = 12,
        .qrGap = 8,
        .badgeDiameter = 32,
        .badgeInset = 4,
        .badgeRim = 2,
        .badgeFill = {KitColor::accent},
        .badgeRimColor = {ColorRole::surface},
        .badgeText = {KitColor::onAccent},
        .badgeRole = TextRole::labelMedium,
        .badgeWeight = 700,
        .actionsGap = 12,
        .chipSpacing = 8,
        .sendColor = {0xFF2E9E4F, 0xFF4CC36E},
    };
    return style;
}

const ContactsListStyle &contactsList()
{
    // A row's picture alone fills rowMinHeight: twice the radius of 20 is 40, and 8 of padding
    // above and below makes 56.
    static const ContactsListStyle style{
        .background = {KitColor::listBackground},
        .emptyText = {KitColor::listSecondary},
        .progress = {KitColor::accent},
        .rowMinHeight = 56,
        .rowPadding = {16, 8, 16, 8},
        .avatarRadius = 20,
        .checkGap = 12,
        .avatarGap = 16,
        .titleRole = TextRole::titleMedium,
        .titleWeight = 400,
        .title = {KitColor::listItemText},
        .monoSize = 13,
        .mono = {KitColor::listSecondary},
        .selectedTint = {ColorRole::primary, 0.12},
        .pressOverlay = {ColorRole::onSurface},
        .states = stateAlphas(),
        .longPressMs = 500,
        .headerPadding = {28, 12, 28, 6},
        .headerRole = TextRole::labelLarge,
        .headerWeight = 400,
        .headerText = {KitColor::listItemText},
        .starGrowth = 4,
        .star = {KitColor::accent},
        .sectionGap = 6,
        .bottomSpace = 88,
        .fabMargin = 16,
        .searchBackground = {KitColor::listItem},
    };
    return style;
}

const BlockedSheetStyle &blockedSheet()
{
    // Eight rows of the minimum height take 352 of the 360 in maxListHeight, so a ninth makes the
    // list scroll.
    static const BlockedSheetStyle style{
        .titleGap = 16,
        .bottomGap = 8,
        .maxListHeight = 360,
        .monoSize = 12,
        .address = {ColorRole::onSurface},
        .empty = {ColorRole::onSurfaceVariant},
        .iconSize = 22,
        .unblockIcon = {KitColor::accent},
        .rowMinHeight = 44,
    };
    return style;
}

} // namespace facetkit::st
