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

// ---- adaptive_shell, search_field ----

// A colour of the kit's own palette (the accent, the destructive red, the
// list colours), which follows the brightness but is no theme role.
struct KitColor {
    QColor (*resolve)(Brightness) = nullptr;
    qreal alpha = 1.0;

    QColor color() const;
    QColor color(Brightness brightness) const;
    KitColor withAlpha(qreal a) const { return {resolve, a}; }
};

struct ContentWidthStyle {
    int readingWidth = 640;  // the body of reading screens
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
    KitColor background;             // behind the body
    ColorSpec navSurface{ColorRole::surface};
    KitColor selected;               // the selected destination's icon and label
    ColorSpec unselected{ColorRole::onSurfaceVariant};
    KitColor divider;                // between the rail and the content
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
    KitColor icon;
    int iconSize = 56;
    int gap = 12;
    platform::ui::TextRole text = platform::ui::TextRole::titleMedium;
    ColorSpec textColor{ColorRole::onSurface};
};

struct PaneDividerStyle {
    int width = 7;
    int lineWidth = 1;
    KitColor line;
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
    KitColor text;                  // the title
    KitColor secondary;             // subtitle, value, icons, chevron
    KitColor destructive;           // title, icons and chevron of a destructive row
    qreal destructiveSubtitleAlpha = 0.65;
    ColorSpec selected{ColorRole::primary, 0.12};
    int selectionMs = 200;
    StateAlphas states;
};

struct SettingsSwitchStyle {
    int height = 24;                // the track, scaled down from 52 × 32
    qreal trackAspect = 52.0 / 32.0;
    KitColor activeTrack;
    ColorSpec inactiveTrack{ColorRole::surfaceContainerHighest};
    ColorSpec inactiveBorder{ColorRole::outline};
    KitColor thumb;                 // white in both brightnesses
    qreal disabledAlpha = 0.38;
};

struct SettingsSectionStyle {
    int bottomSpace = 6;
};

struct HighlightedTextStyle {
    KitColor mark;                  // behind every occurrence of the query
};

struct TextScaleSheetStyle {
    QMargins padding{16, 12, 16, 24};
    int rowGap = 8;                 // between the value row and the slider row
    int titleWeight = 600;
    platform::ui::TextRole title = platform::ui::TextRole::bodyMedium;
    platform::ui::TextRole value = platform::ui::TextRole::labelMedium;
    KitColor accent;                // slider, step letters
    int stepButton = 48;
    int stepWeight = 600;
    qreal smallLetter = 14;
    qreal largeLetter = 20;
    int dividerHeight = 24;
    KitColor divider;
    StateAlphas states;
};

namespace st {
const HighlightedTextStyle &highlightedText();
const TextScaleSheetStyle &textScaleSheet();
const SettingsRowStyle &settingsRow();
const SettingsSwitchStyle &settingsSwitch();
const SettingsSectionStyle &settingsSection();
const PaneDividerStyle &paneDivider();
const ContentWidthStyle &contentWidth();
const AdaptiveShellStyle &adaptiveShell();
const FileDropHintStyle &fileDropHint();
const AppBarSearchFieldStyle &appBarSearchField();
} // namespace st

} // namespace facetkit

// ---- pin_pad.h, auth_scaffold.h -------------------------------------------

namespace facetkit {

// The PIN pad: the dots row, the spinner that stands in for it during a long
// check, and the keypad.
struct PinPadStyle {
    // A dot: a ring, and inside it a disc of the accent that grows in.
    int dotSize = 18;
    qreal dotRingWidth = 2;
    int dotFillMs = 220;
    KitColor accent;                     // ring and disc
    ColorSpec errorRing{ColorRole::error};
    // Space at each side of a dot, by PIN length: up to 5, 6 or 7, 8 and more.
    int dotMarginShort = 12;
    int dotMarginMedium = 8;
    int dotMarginLong = 6;
    // The − and + keys around the dots, each in a box that stays in place.
    int lengthKeyBoxWidth = 40;
    int lengthKeyIconSize = 22;
    int lengthKeySize = 32;
    ColorSpec lengthKeyIcon{ColorRole::onSurface};

    platform::ui::TextRole promptRole = platform::ui::TextRole::bodyLarge;
    ColorSpec prompt{ColorRole::onSurface};
    int promptGap = 20;
    int rowHeight = 48;
    int spinnerSize = 18;
    qreal spinnerStroke = 2.5;
    qreal shakeAmplitude = 32;           // the row moves out by up to half of it
    int padGap = 20;

    // The keypad.
    int padMaxWidth = 320;
    QSize keySize{80, 60};
    qreal keyRadius = 8;
    platform::ui::TextRole digitRole = platform::ui::TextRole::headlineMedium;
    int digitWeight = 500;
    ColorSpec digit{ColorRole::onSurface};
    ColorSpec keyIcon{ColorRole::onSurface};
    int backspaceIconSize = 24;
    int clearIconSize = 28;
    ColorSpec keyOverlay{ColorRole::onSurface};
    StateAlphas keyStates;
    qreal busyPadOpacity = 0.35;         // while the spinner shows
    int padFadeMs = 150;
};

// The full PIN page: title, header and the pad in a column of limited width.
struct PinPadScaffoldStyle {
    int maxWidth = 640;                  // the reading width
    int titleTop = 24;
    platform::ui::TextRole titleRole = platform::ui::TextRole::titleLarge;
    int titleWeight = 700;
    qreal titleSizeFactor = 2;           // of the title role's size
    ColorSpec title{ColorRole::onSurface};
    int bottomGap = 16;
};

// The frame of the lock and onboarding screens: plain in a narrow window, a
// card over the wallpaper in a wide one.
struct AuthScaffoldStyle {
    int cardWidth = 480;
    qreal cardHeightFactor = 0.85;       // of the window's height
    int cardMaxHeight = 720;
    qreal cardRadius = 14;
    ColorSpec card{ColorRole::surfaceContainerLow};
    // The card's shadow: elevation 6, black at 26 %.
    int shadowElevation = 6;
    ColorSpec shadow{ColorRole::shadow, 0.26};
};

namespace st {
const PinPadStyle &pinPad();
const PinPadScaffoldStyle &pinPadScaffold();
const AuthScaffoldStyle &authScaffold();
} // namespace st

} // namespace facetkit
