#include "app/ui/shared/root_pages_style.h"

namespace facetkit::st {

const StandInPageStyle &standInPage()
{
    static const StandInPageStyle style{
        .background = {KitColor::listBackground},
        .nameRole = TextRole::headlineMedium,
        .nameWeight = 600,
        .name = {ColorRole::onSurface},
    };
    return style;
}

} // namespace facetkit::st
