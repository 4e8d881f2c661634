/*
 * Supplies the default look of sheets, cards, popups and the blocks inside them. Every accessor
 * returns one object, built on its first call and constant afterwards. The floating card surface
 * is defined once and copied into both the presenters' style and the popup menu's, so a change to
 * it reaches both.
 */
#include "app/facetkit/style_sheets.h"

namespace facetkit::st {

const SheetSurfaceStyle &sheetCard()
{
    // Elevation 6: a shadow of about 12 px blur, dropped by 3.
    static const SheetSurfaceStyle style{.topRadius = 14, .bottomRadius = 14, .shadowBlur = 12, .shadowOffsetY = 3};
    return style;
}

const SheetsStyle &sheets()
{
    // The bottom sheet rounds its top corners only, and since it sets no blur it keeps the
    // header's 0, which means no shadow.
    static const SheetsStyle style{
        .card = sheetCard(),
        .sheet = {.topRadius = 16, .bottomRadius = 0},
    };
    return style;
}

const SheetHandleStyle &sheetHandle()
{
    // All values come from the header. A const object without an initialiser needs a default for
    // its members, so adding a plain int without one there would stop this from compiling.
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
    static const SheetInfoIconStyle style;
    return style;
}

const SheetTitleBarStyle &sheetTitleBar()
{
    static const SheetTitleBarStyle style{.states = stateAlphas()};
    return style;
}

const SheetMenuStyle &sheetMenu()
{
    static const SheetMenuStyle style{.states = stateAlphas()};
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

const RenameSheetStyle &renameSheet()
{
    // The header leaves these sizes at 0, so a member dropped from this list collapses to nothing
    // instead of falling back to a sensible size.
    static const RenameSheetStyle style{
        .insets = {16, 8, 16, 0},
        .titleGap = 20,
        .errorMark = {ColorRole::error},
        .fieldPadding = {12, 20, 12, 12},
        .helperRole = TextRole::bodySmall,
        .helper = {ColorRole::onSurfaceVariant},
        .helperInset = 6,
        .helperTop = 6,
        .bottomGap = 28,
    };
    return style;
}

const ChoiceSheetStyle &choiceSheet()
{
    static const ChoiceSheetStyle style{
        .maxHeightFactor = 0.8,
        .titleRole = TextRole::titleMedium,
        .title = {ColorRole::onSurface},
        .titlePadding = {16, 12, 16, 4},
        .rowRole = TextRole::bodyLarge,
        .rowText = {ColorRole::onSurface},
        .rowPadding = {16, 8, 24, 8},
        .rowMinHeight = 56,
        .checkSize = 24,
        .checkGap = 16,
        .check = {KitColor::accent},
        .rowOverlay = {ColorRole::onSurface},
        .rowStates = stateAlphas(),
    };
    return style;
}

const TextScaleSheetStyle &textScaleSheet()
{
    // Sets just the two colours and the state alphas that the header leaves without a value.
    static const TextScaleSheetStyle style = [] {
        TextScaleSheetStyle s;
        s.accent = {KitColor::accent};
        s.divider = {KitColor::listSeparator};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

} // namespace facetkit::st
