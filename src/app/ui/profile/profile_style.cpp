/*
 * Holds the sizes and colours of the profile page and log-out sheet in one constant object, built
 * on first use; colours stay specs that callers resolve when they draw.
 */
#include "app/ui/profile/profile_style.h"

namespace facetkit::st {

const ProfileStyle &profile()
{
    static const ProfileStyle style{
        .background = {KitColor::listBackground},
        .pagePadding = {16, 16, 16, 16},
        .maxWidth = 520,
        .chipIcon = 24,
        .sheetTitleGap = 16,
        .sheetButtonGap = 12,
        .sheetTitleRole = TextRole::titleLarge,
        .sheetTitleWeight = 600,
        .sheetText = {ColorRole::onSurface},
        .destructive = {KitColor::destructive},
    };
    return style;
}

} // namespace facetkit::st
