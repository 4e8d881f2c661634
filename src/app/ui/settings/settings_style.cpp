/*
 * Builds each settings style once, on first use, and returns the same constant object from then
 * on. Colours are kept as specs, not finished values, so callers ask for color() again after a
 * theme change.
 */
#include "app/ui/settings/settings_style.h"

namespace facetkit::st {

const SettingsScreenStyle &settingsScreen()
{
    static const SettingsScreenStyle style = [] {
        // Both spinners start from the kit's ring. The row's is copied after the accent colour is
        // set, so it shares that colour and differs only in its diameter of 18.
        ProgressRingStyle page = progressRing();
        page.color = {KitColor::accent};
        ProgressRingStyle row = page;
        row.diameter = 18;
        // Designated initializers must follow the order of the struct's fields, so a field moved
        // in the header has to move here too.
        return SettingsScreenStyle{
            .contentMaxWidth = 640,
            .background = {KitColor::listBackground},
            .listPadding = {0, 8, 0, 24},
            .badgeRing = {KitColor::listItem},
            .badgeFill = {KitColor::accent},
            .badgeDangerFill = {KitColor::destructive},
            .appMarkSide = 24,
            .cardTextPadding = {16, 14, 16, 14},
            .cardTextRole = TextRole::bodyMedium,
            .emptyAppsText = {ColorRole::onSurfaceVariant},
            .emptyWordsText = {KitColor::listSecondary},
            .rowButton = 32,
            .rowButtonIcon = 18,
            .rowButtonGlyph = {ColorRole::onSurfaceVariant},
            .revokeGlyph = {KitColor::destructive},
            .rowButtonStates = stateAlphas(),
            .appAvatarRadius = 16,
            .pageSpinner = page,
            .pageSpinnerPadding = {16, 16, 16, 16},
            .rowSpinner = row,
        };
    }();
    return style;
}

const SeedPhraseSheetStyle &seedPhraseSheet()
{
    static const SeedPhraseSheetStyle style{
        .qrSide = 220,
        .qrMargin = 8,
        .gap = 16,
        .wordsRole = TextRole::bodyLarge,
        .wordsFamily = QStringLiteral("monospace"),
        .wordsColor = {ColorRole::onSurface},
        .warningRole = TextRole::bodySmall,
        .warningColor = {ColorRole::error},
        .buttonGap = 12,
        .buttonIcon = 20,
    };
    return style;
}

} // namespace facetkit::st
