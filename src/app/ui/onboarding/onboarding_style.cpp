/*
 * Holds the measures, text roles and colours of the onboarding screens, one function for each
 * style. The first call builds a static object and later calls return the same one, so callers may
 * keep the reference, as DeriveKeysDialog does.
 */
#include "app/ui/onboarding/onboarding_style.h"

namespace facetkit::st {

// Designated initializers have to follow the order in which the struct declares its members; a new
// entry put elsewhere does not compile.
const WelcomeStyle &welcome()
{
    static const WelcomeStyle style{
        .top = 24,
        .titleRole = TextRole::titleLarge,
        .titleWeight = 700,
        .titleSizeFactor = 2,
        .title = {ColorRole::onSurface},
        .logoSize = 280,
        .sideMargin = 24,
        .agreementGap = 8,
        .agreementRole = TextRole::bodySmall,
        .agreementText = {ColorRole::onSurfaceVariant},
        .link = {ColorRole::primary},
        .linkReachX = 4,
        .linkReachY = 8,
        .buttonGap = 12,
    };
    return style;
}

const SeedCreateStyle &seedCreate()
{
    static const SeedCreateStyle style{
        .margin = 12,
        .chipGap = 8,
        .chipPadding = {12, 6, 12, 6},
        .chipRadius = 8,
        .chip = {ColorRole::surfaceContainerHighest},
        .chipText = {ColorRole::onSurface},
        .chipRole = TextRole::labelLarge,
        .sectionGap = 12,
        .buttonGap = 12,
        .checkGap = 12,
        .checkRole = TextRole::bodyMedium,
        .checkText = {ColorRole::onSurface},
        .nextGap = 16,
    };
    return style;
}

// A maxWidth of 400 with a padding of 24 on both sides leaves the views at most 352.
const DeriveKeysStyle &deriveKeys()
{
    static const DeriveKeysStyle style{
        .maxWidth = 400,
        .padding = 24,
        .card =
            [] {
                // A copy of the kit's sheet card with its own background; the kit's style is left
                // as it is.
                SheetSurfaceStyle card = sheets().card;
                card.color = {KitColor::listBackground};
                return card;
            }(),
        .spinner = {KitColor::accent},
        .spinnerDiameter = 36,
        .spinnerGap = 24,
        .titleRole = TextRole::titleMedium,
        .titleGap = 8,
        .explainRole = TextRole::bodySmall,
        .secondary = {KitColor::listSecondary},
        .errorIconSize = 64,
        .errorIcon = {KitColor::destructive},
        .errorIconGap = 16,
        .messageRole = TextRole::bodyMedium,
        .textButtonRole = TextRole::labelLarge,
        .textButton = {KitColor::accent},
        .textButtonStates = stateAlphas(),
        .textButtonPadding = {12, 8, 12, 8},
        .textButtonRadius = 20,
        .smallIconSize = 18,
        .smallIconGap = 8,
        .detailsRole = TextRole::bodySmall,
        .detailsMaxHeight = 120,
        .retryGap = 16,
        .supportGap = 4,
    };
    return style;
}

// As in the styles above, colours are given as roles and turned into real ones through color()
// where they are used, so a theme change does not require this object to be rebuilt.
const SecuritySetupStyle &securitySetup()
{
    static const SecuritySetupStyle style{
        .leadingIconSize = 24,
        .leadingIconInset = 16,
        .leadingIcon = {KitColor::accent},
        .body = {12, 16, 12, 16},
        .introRole = TextRole::bodyMedium,
        .intro = {KitColor::listSecondary},
        .introGap = 16,
        .hintGap = 12,
    };
    return style;
}

} // namespace facetkit::st
