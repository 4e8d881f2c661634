#pragma once

// Sheets, cards and popups: the painted surface, the presenters, the blocks of
// a sheet, the popup menu and the sheets that ask for one thing. One default of
// each, in style_sheets.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

// The painted surface of cards, bottom sheets and popups: rounded corners
// (the top and the bottom pair apart) and, where it floats, a soft shadow
// painted in margins around it.
struct SheetSurfaceStyle {
    ColorSpec color{ColorRole::surfaceContainerLow};
    qreal topRadius = 14;
    qreal bottomRadius = 14;
    ColorSpec shadow{ColorRole::shadow, 0.26};
    int shadowBlur = 0; // 0: no shadow
    int shadowOffsetY = 0;
};

// The presenters: the adaptive card and bottom sheet, the sheet inside a
// host, and the centred dialog.
struct SheetsStyle {
    SheetSurfaceStyle card;
    SheetSurfaceStyle sheet;
    int maxCardWidth = 480;
    qreal maxHeightFactor = 0.85;
    int cardTopInset = 12;
    // The least room a card keeps from the window's edges.
    int cardMargin = 8;
    int adaptiveDurationMs = 220;
    int dialogDurationMs = 180;
    qreal cardScaleFrom = 0.95;
};

// The drag handle above a bottom sheet's content.
struct SheetHandleStyle {
    int contentTop = 22;
    int barTop = 14;
    QSize bar{32, 4};
    qreal barRadius = 2;
    ColorSpec barColor{ColorRole::onSurfaceVariant};
};

struct SheetBodyStyle {
    QMargins insets{16, 8, 16, 0};
};

struct SheetInfoIconStyle {
    int size = 40;
    ColorSpec color{KitColor::accent}; // where the caller gives none
};

struct SheetTitleBarStyle {
    int height = 44;
    int buttonSize = 44;
    int iconSize = 24;
    ColorSpec closeBackground{ColorRole::surfaceContainerHighest};
    ColorSpec closeIcon{ColorRole::onSurface};
    ColorSpec confirmBackground{KitColor::accent};
    ColorSpec confirmIcon{KitColor::onAccent};
    ColorSpec title{ColorRole::onSurface};
    TextRole titleRole = TextRole::titleLarge;
    StateAlphas states;
};

// An action menu and its items, in a sheet and inside a popup.
struct SheetMenuStyle {
    TextRole titleRole = TextRole::titleLarge;
    ColorSpec title{ColorRole::onSurface};
    int titleGap = 8;
    int bottomGap = 8;
    int groupDividerHeight = 16;
    int iconSize = 24;
    ColorSpec destructive{KitColor::destructive};
    ColorSpec icon{ColorRole::onSurfaceVariant};
    ColorSpec label{ColorRole::onSurface};
    StateAlphas states;
    // The list row of a sheet.
    int rowHeight = 56;
    int rowLeadingMinWidth = 28;
    int rowGap = 16;
    TextRole rowLabelRole = TextRole::titleMedium;
    // The row of a popup.
    QMargins popupPadding{16, 10, 16, 10};
    int popupGap = 14;
    TextRole popupLabelRole = TextRole::titleMedium;
    int popupLabelWeight = 400;
};

struct ConfirmSheetStyle {
    SheetBodyStyle body;
    int iconGap = 16;
    TextRole titleRole = TextRole::titleLarge;
    ColorSpec title{ColorRole::onSurface};
    int messageGap = 12;
    TextRole messageRole = TextRole::bodyLarge; // 16 px
    int messageWeight = 400;
    ColorSpec message{ColorRole::onSurface};
    int contentGap = 12;
    int buttonsGap = 16;
    int buttonSpacing = 12;
    int bottomGap = 8;
};

struct InfoSheetStyle {
    SheetBodyStyle body;
    int iconGap = 16;
    TextRole messageRole = TextRole::bodyLarge; // 16 px
    ColorSpec message{ColorRole::onSurface};
    int detailGap = 12;
    int detailSize = 13;
    int detailFade = 24;
    int buttonGap = 24;
    int bottomGap = 8;
    qreal maxHeightFactor = 0.85;
};

// The popup menu: its card, where it hangs from its anchor and how it grows.
struct PopupMenuStyle {
    SheetSurfaceStyle card;
    int maxWidth = 400;
    int edgeMargin = 8;
    int anchorGap = 2;
    int durationMs = 180;
    qreal scaleFrom = 0.9;
};

// The sheet that asks for one short text.
struct RenameSheetStyle {
    QMargins insets;
    int titleGap = 0;          // below the title bar
    ColorSpec errorMark;       // the " *" after the label
    QMargins fieldPadding;
    TextRole helperRole = TextRole::bodySmall;
    ColorSpec helper;
    int helperInset = 0;
    int helperTop = 0;
    int bottomGap = 0;
};

// The sheet that asks for one value of a list.
struct ChoiceSheetStyle {
    qreal maxHeightFactor = 0; // of the window's height
    TextRole titleRole = TextRole::titleMedium;
    ColorSpec title;
    QMargins titlePadding;
    TextRole rowRole = TextRole::bodyLarge;
    ColorSpec rowText;
    QMargins rowPadding;
    int rowMinHeight = 0;
    int checkSize = 0;
    int checkGap = 0;
    ColorSpec check;
    ColorSpec rowOverlay;
    StateAlphas rowStates;
};

struct TextScaleSheetStyle {
    QMargins padding{16, 12, 16, 24};
    int rowGap = 8;                 // between the value row and the slider row
    int titleWeight = 600;
    platform::ui::TextRole title = platform::ui::TextRole::bodyMedium;
    platform::ui::TextRole value = platform::ui::TextRole::labelMedium;
    platform::ui::TextRole switchLabel = platform::ui::TextRole::bodyLarge;
    ColorSpec text{ColorRole::onSurface}; // title, value, switch label
    ColorSpec accent;                // slider, step letters
    int stepButton = 48;
    int stepWeight = 600;
    qreal smallLetter = 14;
    qreal largeLetter = 20;
    int dividerHeight = 24;
    ColorSpec divider;
    StateAlphas states;
};

namespace st {
const SheetSurfaceStyle &sheetCard();
const SheetsStyle &sheets();
const SheetHandleStyle &sheetHandle();
const SheetBodyStyle &sheetBody();
const SheetInfoIconStyle &sheetInfoIcon();
const SheetTitleBarStyle &sheetTitleBar();
const SheetMenuStyle &sheetMenu();
const ConfirmSheetStyle &confirmSheet();
const InfoSheetStyle &infoSheet();
const PopupMenuStyle &popupMenu();
const RenameSheetStyle &renameSheet();
const ChoiceSheetStyle &choiceSheet();
const TextScaleSheetStyle &textScaleSheet();
} // namespace st

} // namespace facetkit
