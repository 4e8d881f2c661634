#include "app/facetkit/control_styles.h"

namespace facetkit::st {

const CheckBoxStyle &checkBox()
{
    // An 18 square with a 2 border in a 40 touch target, as the platform's
    // check boxes; the border takes the on-surface-variant role, which
    // stands out on both surfaces.
    static const CheckBoxStyle style{
        .side = 18,
        .touchSide = 40,
        .radius = 2,
        .borderWidth = 2,
        .markWidth = 2,
        .border = {ColorRole::onSurfaceVariant},
        .checkedFill = {KitColor::accent},
        .mark = {KitColor::onAccent},
        .disabled = {ColorRole::onSurface},
        .states = stateAlphas(),
    };
    return style;
}

const FocusRingStyle &focusRing()
{
    // The accent reads on the light and on the dark surfaces alike.
    static const FocusRingStyle style{
        .color = {KitColor::accent},
        .width = 2,
        .maxRadius = 28,
    };
    return style;
}

const NavLabelStyle &navLabel()
{
    static const NavLabelStyle style{.side = 4, .maxLines = 2};
    return style;
}

} // namespace facetkit::st
