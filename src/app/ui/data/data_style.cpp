/*
 * Builds the data screen's one constant style on the first call and returns that same object by
 * reference ever after.
 */
#include "app/ui/data/data_style.h"

namespace facetkit::st {

const DataScreenStyle &dataScreen()
{
    static const DataScreenStyle style{
        .background = {KitColor::listBackground},
        .maxWidth = 640,
        .padding = {16, 12, 16, 24},
        .sectionGap = 12,
        .buttonGap = 8,
        .hint = {KitColor::listSecondary},
        .hintRole = TextRole::bodyMedium,
    };
    return style;
}

} // namespace facetkit::st
