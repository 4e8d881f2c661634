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

// ---- chat_composer, voice_recording_overlay, bubble_appear ----

namespace facetkit {

struct ChatComposerStyle {
    QMargins margin{8, 0, 8, 8};
    qreal radius = 24;
    KitColor fill;
    // The border while the field has the focus; otherwise the kit's
    // standard input border side.
    KitColor focusBorder;
    qreal focusBorderWidth = 0.5;
    // Between the header and the row: a line in a box of `dividerHeight`.
    ColorSpec divider;
    qreal dividerWidth = 0.5;
    int dividerHeight = 1;
    int minRowHeight = 48;
    int maxRowHeight = 200;
    int emojiColumn = 48;
    int attachColumn = 40;
    int endColumn = 48;
    int buttonHeight = 48;
    int iconSize = 24;
    ColorSpec icon;
    // Inner space above and below the text of the field.
    int fieldPadding = 12;
    ColorSpec text;
    ColorSpec hint;
    int cursorWidth = 2;
    int sendDiameter = 36;
    KitColor sendFill;
    qreal sendInactiveAlpha = 0.3;
    KitColor sendContent;
    int sendIconSize = 22;
    int ringDiameter = 18;
    qreal ringStroke = 2;
    StateAlphas states;
};

struct VoiceRecordingOverlayStyle {
    int height = 48;
    int sidePadding = 4;
    ColorSpec barFill;
    KitColor accent;
    KitColor recordingRed;
    KitColor discardRed;
    KitColor onAccent;
    ColorSpec secondary;
    ColorSpec timerText;
    int pressingLeadGap = 12;
    int dotDiameter = 10;
    qreal dotMinAlpha = 0.55;
    int dotGap = 8;
    int timerGap = 12;
    int tapTarget = 48;
    int discardIconSize = 24;
    int sendDiameter = 32;
    int sendIconSize = 20;
    int waveformHeight = 28;
    qreal waveformStep = 5;
    qreal waveformBarWidth = 3;
    qreal hintTravel = 60;
    int hintChevronSize = 18;
    qreal hintChevronNudge = 4;
    int hintChevronGap = 2;
    // The microphone button and its halo.
    qreal haloWindowFactor = 0.85;
    QSize micBox{160, 56};
    int micInset = 4;
    int micSize = 44;
    int micStretch = 116;
    int micIconSize = 24;
    int micLeadGap = 10;
    int micLabelGap = 8;
    int micLabelPixelSize = 14;
    qreal micShadowAlpha = 0.45;
    qreal micShadowBlur = 16;
    qreal micShadowSpread = 2;
    int micMorphMs = 80;
    // The lock button.
    QSize lockSize{44, 56};
    int lockInset = 4;
    int lockRestTop = 64;
    int lockTravel = 48;
    ColorSpec lockFill;
    ColorSpec lockBorder;
    ColorSpec lockShadow;
    qreal lockShadowOffset = 2;
    qreal lockShadowBlur = 6;
    int padlockSize = 16;
    int lockChevronSize = 12;
    qreal lockChevronNudge = 2;
    int lockEntranceMs = 220;
    int padlockSwapMs = 160;
};

struct BubbleAppearStyle {
    int durationMs = 380;
    qreal scaleFrom = 0.4;
    qreal rise = 16;
    // The share of the run after which the bubble is opaque.
    qreal fadeEnd = 0.6;
};

namespace st {
const ChatComposerStyle &chatComposer();
const VoiceRecordingOverlayStyle &voiceRecordingOverlay();
const BubbleAppearStyle &bubbleAppear();
} // namespace st

} // namespace facetkit
