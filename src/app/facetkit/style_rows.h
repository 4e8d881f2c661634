#pragma once

// Rows and lists: list sections and their rows, the settings rows, the edge-
// faded scroll area and the bottom-up message list. One default of each, in
// style_rows.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

struct ListSectionStyle {
    qreal radius = 0;
    QMargins margin;
    ColorSpec card;
    ColorSpec behind;       // what the corners show
    qreal borderWidth = 0;
    // The divider between rows.
    ColorSpec divider;
    int dividerIndent = 0;  // at the start, rows with a leading icon
    int dividerPlainIndent = 0;
    int dividerEndIndent = 0;
    // The caption above a section.
    TextRole headerRole = TextRole::labelLarge;
    int headerWeight = 0;
    ColorSpec headerText;
    QMargins headerPadding;
    int headerMinHeight = 0;
};

struct ListTextStyle {
    int nameSize = 0;         // the names of people in rows
    int nameWeight = 0;
    ColorSpec name;
    int subtitleWeight = 0;
    qreal subtitleMix = 0;    // secondary moved toward the item text
};

struct SettingsRowStyle {
    QMargins padding{16, 12, 16, 12};
    int minHeight = 48;
    int iconSize = 24;
    int leadingGap = 12;            // after the leading icon or view
    int trailingGap = 12;           // before the trailing view
    int chevronGap = 8;             // before the chevron or trailing icon
    int valueGap = 12;              // between title and value on one line
    int subtitleGap = 2;
    int middleMinHeight = 24;
    qreal fitReserve = 0.5;         // kept free by the one-line value layout
    int titleLines = 2;             // without a subtitle
    platform::ui::TextRole title = platform::ui::TextRole::titleMedium;
    int titleWeight = 400;
    platform::ui::TextRole body = platform::ui::TextRole::bodyMedium;
    ColorSpec text;                  // the title
    ColorSpec secondary;             // subtitle, value, icons, chevron
    ColorSpec destructive;           // title, icons and chevron of a destructive row
    qreal destructiveSubtitleAlpha = 0.65;
    ColorSpec selected{ColorRole::primary, 0.12};
    int selectionMs = 200;
    StateAlphas states;
};

struct SettingsSwitchStyle {
    int height = 24;                // the track, scaled down from 52 × 32
    qreal trackAspect = 52.0 / 32.0;
    ColorSpec activeTrack;
    ColorSpec inactiveTrack{ColorRole::surfaceContainerHighest};
    ColorSpec inactiveBorder{ColorRole::outline};
    ColorSpec thumb;                 // white in both brightnesses
    qreal disabledAlpha = 0.38;
};

struct SettingsSectionStyle {
    int bottomSpace = 6;
};

struct EdgeFadedScrollStyle {
    int fadeExtent = 0;
    int handleWidth = 0;     // the thin handle, without arrows
    int handleMinLength = 0;
    int handleMargin = 0;
    ColorSpec handle;
    ColorSpec handleActive;  // hovered or dragged
};

// The bottom-up message list of a conversation.
struct MessageListViewStyle {
    int paddingTop = 0;    // above the oldest entry
    int paddingBottom = 0; // below the newest entry
    int spacing = 0;       // between two entries
    int buildMargin = 0;   // built beyond each edge of the view, so a scroll frame rarely waits for a build
    int lineStep = 0;      // one wheel line and one arrow key
    EdgeFadedScrollStyle scrollBar;
};

namespace st {
const ListSectionStyle &listSection();
const ListTextStyle &listText();
const SettingsRowStyle &settingsRow();
const SettingsSwitchStyle &settingsSwitch();
const SettingsSectionStyle &settingsSection();
const EdgeFadedScrollStyle &edgeFadedScroll();
const MessageListViewStyle &messageListView();
} // namespace st

} // namespace facetkit
