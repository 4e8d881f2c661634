/*
 * Builds the main shell's single shared style on first use and returns the same object afterwards;
 * the banner's radius and amber colours are copied from the warning hint card.
 */
#include "app/ui/shell/main_shell_style.h"

#include "app/ui/shared/shared_style.h"

namespace facetkit::st {

const MainShellStyle &mainShell()
{
    static const MainShellStyle style = [] {
        MainShellStyle s;
        s.spinner = {KitColor::accent};
        s.dot = {KitColor::accent};
        s.dangerCount = {KitColor::destructive};
        const WarningHintCardStyle &amber = warningHintCard();
        s.bannerRadius = amber.radius;
        s.bannerSurface = amber.surface;
        s.bannerTint = amber.amber;
        s.bannerTintAlpha = amber.amberAlpha;
        return s;
    }();
    return style;
}

} // namespace facetkit::st
