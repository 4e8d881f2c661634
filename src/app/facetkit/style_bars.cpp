/*
 * Holds the default styles of the window frame, each built on first use and shared by const
 * reference. Metrics come mostly from the member initialisers in the header, and the functions
 * here add the kit colours and states.
 */
#include "app/facetkit/style_bars.h"

namespace facetkit::st {

const BarStyle &bar()
{
    // The metrics of BarStyle start at 0 in the header, so one dropped from this list becomes 0.
    // Designated initialisers must keep the declaration order.
    static const BarStyle style{
        .iconSize = 24,
        .iconButton = 48,
        .compactPadding = 8,
        .backArrowStroke = 2,
        .background = {KitColor::listBackground},
        .icon = {KitColor::accent},
        .disabledIcon = {ColorRole::outline},
        .overlay = {KitColor::accent},
        .states = {.hover = 0.08, .focus = 0.08, .pressed = 0.12},
        .titleRole = TextRole::titleLarge,
        .titleSpacing = 16,
        .titleGap = 8,
        .actionInset = 4,
    };
    return style;
}

const AppBarSearchFieldStyle &appBarSearchField()
{
    static const AppBarSearchFieldStyle style;
    return style;
}

const AdaptiveShellStyle &adaptiveShell()
{
    // The lambda starts from the header's defaults and overrides four fields, so the 600
    // breakpoint and the rail sizes are changed there.
    static const AdaptiveShellStyle style = [] {
        AdaptiveShellStyle s;
        s.background = {KitColor::listBackground};
        s.selected = {KitColor::accent};
        s.divider = {KitColor::listSeparator};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

const FileDropHintStyle &fileDropHint()
{
    static const FileDropHintStyle style = [] {
        FileDropHintStyle s;
        s.icon = {KitColor::accent};
        return s;
    }();
    return style;
}

const ContentWidthStyle &contentWidth()
{
    static const ContentWidthStyle style;
    return style;
}

const PaneDividerStyle &paneDivider()
{
    static const PaneDividerStyle style = [] {
        PaneDividerStyle s;
        s.line = {KitColor::listSeparator};
        return s;
    }();
    return style;
}

} // namespace facetkit::st
