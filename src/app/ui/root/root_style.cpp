/*
 * Builds the start-up gate's style once, on first use, and returns the same object afterwards, so
 * callers may keep the reference.
 */
#include "app/ui/root/root_style.h"

namespace facetkit::st {

const StartupGateStyle &startupGate()
{
    static const StartupGateStyle style = [] {
        StartupGateStyle s;
        s.ring = progressRing();
        s.ring.color = {KitColor::accent};
        s.errorRole = TextRole::bodyLarge;
        s.error = {ColorRole::onSurface};
        s.errorMargin = 24;
        return s;
    }();
    return style;
}

} // namespace facetkit::st
