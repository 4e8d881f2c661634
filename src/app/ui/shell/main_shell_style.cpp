#include "app/ui/shell/main_shell_style.h"

namespace facetkit::st {

const MainShellStyle &mainShell()
{
    static const MainShellStyle style = [] {
        MainShellStyle s;
        s.spinner = {KitColor::accent};
        s.dot = {KitColor::accent};
        s.dangerCount = {KitColor::destructive};
        s.bannerTint = {0xFFFFC107u, 0xFFFFC107u};
        return s;
    }();
    return style;
}

} // namespace facetkit::st
