#pragma once

// The kit's styles as data. Every colour comes from a theme role (at an
// alpha where a state asks for one); every kit widget takes a small style
// struct of its metrics, roles and state alphas. The default instances all
// live in style.cpp, under namespace facetkit::st, so a screen composes a
// style from a default instead of copying a size, an alpha or a colour.

#include "platform/ui/theme.h"

#include <QColor>
#include <QMargins>
#include <QSize>

namespace facetkit {

using platform::ui::Brightness;
using platform::ui::ColorRole;

// A theme role, optionally faded to an alpha.
struct ColorSpec {
    ColorRole role = ColorRole::onSurface;
    qreal alpha = 1.0;

    // The colour in the current theme, or in the given brightness.
    QColor color() const;
    QColor color(Brightness brightness) const;
    ColorSpec withAlpha(qreal a) const { return {role, a}; }
};

// The state layers of interactive widgets: an overlay of the content colour
// while hovered, focused or pressed, and the fade of a disabled widget.
struct StateAlphas {
    qreal hover = 0.08;
    qreal focus = 0.10;
    qreal pressed = 0.10;
    qreal disabledContent = 0.38;
    qreal disabledContainer = 0.12;
};

namespace st {
const StateAlphas &stateAlphas();
} // namespace st

// ---- sheet_surface.h, sheets.h, sheet_blocks.h, popup_menu.h ----

using platform::ui::TextRole;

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
    QColor color; // the accent where the caller gives none
};

struct SheetTitleBarStyle {
    int height = 44;
    int buttonSize = 44;
    int iconSize = 24;
    ColorSpec closeBackground{ColorRole::surfaceContainerHighest};
    ColorSpec closeIcon{ColorRole::onSurface};
    QColor confirmBackground;
    QColor confirmIcon;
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
    QColor destructive;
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
} // namespace st

} // namespace facetkit
