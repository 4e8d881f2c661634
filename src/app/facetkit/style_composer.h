#pragma once

// The composer: its field and buttons, the voice recording overlay and the
// spelling suggestion chips above it. One default of each, in
// style_composer.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

struct ChatComposerStyle {
    QMargins margin{8, 0, 8, 8};
    qreal radius = 24;
    ColorSpec fill;
    // The border while the field has the focus; otherwise the kit's
    // standard input border side.
    ColorSpec focusBorder;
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
    ColorSpec sendFill;
    qreal sendInactiveAlpha = 0.3;
    ColorSpec sendContent;
    int sendIconSize = 22;
    int ringDiameter = 18;
    qreal ringStroke = 2;
    StateAlphas states;
};

struct VoiceRecordingOverlayStyle {
    int height = 48;
    int sidePadding = 4;
    ColorSpec barFill;
    ColorSpec accent;
    FixedColor recordingRed;
    ColorSpec discardRed;
    ColorSpec onAccent;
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
    // The button that locks the recording on, hands free.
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

struct SpellChipStyle {
    int chipHeight = 0;
    int chipMinWidth = 0;
    int chipPaddingX = 0;
    int closeWidth = 0;
    int closeIconSize = 0;
    qreal closeIconStroke = 0;
    qreal borderWidth = 0;
    int textWeight = 0;
    TextRole textRole = TextRole::labelLarge;

    // The row: between chips, between lines, around the whole.
    int spacing = 0;
    int runSpacing = 0;
    QMargins rowPadding;

    // Elevation: a soft shadow below each chip.
    qreal shadowBlur = 0;
    qreal shadowOffsetY = 0;
    ColorSpec shadow;

    // At rest: a white chip on a light theme, the surface on a dark one, grey
    // text with a border of the opposite grey.
    ColorRole restingBackgroundLight = ColorRole::surfaceContainerLowest;
    ColorRole restingBackgroundDark = ColorRole::surface;
    ColorRole restingText = ColorRole::onSurfaceVariant;
    ColorRole restingBorder = ColorRole::outlineVariant;
    // The close chip: its border and its icon.
    ColorRole closeBorder = ColorRole::outlineVariant;
    ColorRole closeIcon = ColorRole::onSurfaceVariant;
    // Focused, hovered or pressed: the accent with the text that a filled
    // surface carries. The accent does not change with the theme, so its
    // text is taken from the light scheme in both.
    ColorRole activeText = ColorRole::onPrimary;
    Brightness activeTextScheme = Brightness::light;

    QColor restingBackground() const;
    QColor color(ColorRole role) const;
    QColor activeTextColor() const;
    QColor shadowColor() const;
};

namespace st {
const ChatComposerStyle &chatComposer();
const VoiceRecordingOverlayStyle &voiceRecordingOverlay();
const SpellChipStyle &spellChip();
} // namespace st

} // namespace facetkit
