#pragma once

// The window's frame: the top bar and its search field, the adaptive navigation
// (rail or bottom bar), the file drop hint over it, the reading width and the
// pane divider. One default of each, in style_bars.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

struct BarStyle {
    int iconSize = 0;
    int iconButton = 0;      // a full icon button's side
    int compactPadding = 0;  // around the icon of a compact one
    qreal backArrowStroke = 0;
    ColorSpec background;
    ColorSpec icon;
    ColorSpec disabledIcon;
    ColorSpec overlay;
    StateAlphas states;
    TextRole titleRole = TextRole::titleLarge;
    int titleSpacing = 0;    // without a leading button
    int titleGap = 0;        // after a leading button, title at the start
    int actionInset = 0;     // at the edge and before the first action
};

struct AppBarSearchFieldStyle {
    QMargins outer{0, 8, 12, 8};      // around the field, start/top/end/bottom
    QMargins textPadding{12, 8, 12, 8};
    qreal radius = 24;
    QSize iconBox{40, 40};
    int iconSize = 24;
    ColorSpec icon{ColorRole::onSurfaceVariant};
};

struct AdaptiveShellStyle {
    int breakpoint = 600;            // from this window width on, the rail
    ColorSpec background;             // behind the body
    ColorSpec navSurface{ColorRole::surface};
    ColorSpec selected;               // the selected destination's icon and label
    ColorSpec unselected{ColorRole::onSurfaceVariant};
    ColorSpec divider;                // between the rail and the content
    int iconSize = 24;
    // The rail: items from the top, each icon box 2 from its neighbours.
    int railWidth = 64;
    int railTop = 8;
    QSize railItemBox{52, 48};       // the icon view may use all of it
    int railItemGap = 2;
    qreal railHighlightRadius = 14;
    // The bottom bar: items share the width; icon box above the label.
    QSize barIconBox{52, 32};
    int barTop = 4;
    int barLabelGap = 0;
    int barBottom = 8;
    platform::ui::TextRole barLabel = platform::ui::TextRole::labelMedium;
    StateAlphas states;
};

struct FileDropHintStyle {
    ColorSpec cover{ColorRole::surface, 0.82};
    ColorSpec icon;
    int iconSize = 56;
    int gap = 12;
    platform::ui::TextRole text = platform::ui::TextRole::titleMedium;
    ColorSpec textColor{ColorRole::onSurface};
};

struct ContentWidthStyle {
    int readingWidth = 640;  // the body of reading screens
};

struct PaneDividerStyle {
    int width = 7;
    int lineWidth = 1;
    ColorSpec line;
};

namespace st {
const BarStyle &bar();
const AppBarSearchFieldStyle &appBarSearchField();
const AdaptiveShellStyle &adaptiveShell();
const FileDropHintStyle &fileDropHint();
const ContentWidthStyle &contentWidth();
const PaneDividerStyle &paneDivider();
} // namespace st

} // namespace facetkit
