#include "app/facetkit/style.h"

#include "app/facetkit/tokens.h"

namespace facetkit {

QColor ColorSpec::color() const
{
    return color(platform::ui::Theme::instance().brightness());
}

QColor ColorSpec::color(Brightness brightness) const
{
    QColor c = platform::ui::Theme::color(role, brightness);
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

namespace st {

const StateAlphas &stateAlphas()
{
    static const StateAlphas alphas;
    return alphas;
}

} // namespace st

// ---- sheet_surface.h, sheets.h, sheet_blocks.h, popup_menu.h ----

namespace st {

const SheetSurfaceStyle &sheetCard()
{
    // Elevation 6: a shadow of about 12 px blur, dropped by 3.
    static const SheetSurfaceStyle style{.topRadius = 14, .bottomRadius = 14, .shadowBlur = 12, .shadowOffsetY = 3};
    return style;
}

const SheetsStyle &sheets()
{
    static const SheetsStyle style{
        .card = sheetCard(),
        .sheet = {.topRadius = 16, .bottomRadius = 0},
    };
    return style;
}

const SheetHandleStyle &sheetHandle()
{
    static const SheetHandleStyle style;
    return style;
}

const SheetBodyStyle &sheetBody()
{
    static const SheetBodyStyle style;
    return style;
}

const SheetInfoIconStyle &sheetInfoIcon()
{
    static const SheetInfoIconStyle style{.color = kAccent};
    return style;
}

const SheetTitleBarStyle &sheetTitleBar()
{
    static const SheetTitleBarStyle style{.confirmBackground = kAccent, .confirmIcon = QColor(Qt::white)};
    return style;
}

const SheetMenuStyle &sheetMenu()
{
    static const SheetMenuStyle style{.destructive = kDestructive};
    return style;
}

const ConfirmSheetStyle &confirmSheet()
{
    static const ConfirmSheetStyle style;
    return style;
}

const InfoSheetStyle &infoSheet()
{
    static const InfoSheetStyle style;
    return style;
}

const PopupMenuStyle &popupMenu()
{
    static const PopupMenuStyle style{.card = sheetCard()};
    return style;
}

} // namespace st

} // namespace facetkit
