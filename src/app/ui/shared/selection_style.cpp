/*
 * Builds the two default styles on first call and hands out the same object by reference from then
 * on.
 */
#include "app/ui/shared/selection_style.h"

namespace facetkit::st {

const SelectionBarStyle &selectionBar()
{
    static const SelectionBarStyle style = [] {
        // Both fields start from the same bar() style, and only the delete button's icon colour is
        // then replaced.
        SelectionBarStyle s{.button = bar(), .deleteButton = bar()};
        s.deleteButton.icon = {KitColor::destructive};
        return s;
    }();
    return style;
}

const SelectionCheckStyle &selectionCheck()
{
    static const SelectionCheckStyle style{
        .side = 22,
        .border = 1.5,
        .markSize = 14,
        .animationMs = 120,
        .selectedFill = {KitColor::accent},
        .selectedBorder = {KitColor::accent},
        .mark = {KitColor::onAccent},
        .idleBorder = {ColorRole::outline},
    };
    return style;
}

} // namespace facetkit::st
