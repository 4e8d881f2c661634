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

} // namespace facetkit

// ---- chat_composer, voice_recording_overlay, bubble_appear ----

namespace facetkit {

// A kit colour that is no theme role of its own (a fixed colour, or a list
// token that follows the brightness); resolved at paint time.
using KitColor = QColor (*)(Brightness);

struct ChatComposerStyle {
    QMargins margin{8, 0, 8, 8};
    qreal radius = 24;
    KitColor fill = nullptr;
    // The border while the field has the focus; otherwise the kit's
    // standard input border side.
    KitColor focusBorder = nullptr;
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
    KitColor sendFill = nullptr;
    qreal sendInactiveAlpha = 0.3;
    KitColor sendContent = nullptr;
    int sendIconSize = 22;
    int ringDiameter = 18;
    qreal ringStroke = 2;
    StateAlphas states;
};

struct VoiceRecordingOverlayStyle {
    int height = 48;
    int sidePadding = 4;
    ColorSpec barFill;
    KitColor accent = nullptr;
    KitColor recordingRed = nullptr;
    KitColor discardRed = nullptr;
    KitColor onAccent = nullptr;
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
