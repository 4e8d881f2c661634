/*
 * Builds the look of the composer, its voice recording overlay and the spelling chips once, on
 * first call, and hands out the same read-only object afterwards. Colours are stored as specs or
 * roles and not as finished colours, so the chip's colour methods consult the theme at each call
 * and a theme change needs no rebuilding.
 */
#include "app/facetkit/style_composer.h"

namespace facetkit::st {

const ChatComposerStyle &chatComposer()
{
    // Only colours and state alphas are set here; sizes such as the 48 px minimum row come from
    // the member defaults in the struct.
    static const ChatComposerStyle style = [] {
        ChatComposerStyle s;
        s.fill = {KitColor::listItem};
        s.focusBorder = {KitColor::accent};
        s.divider = {ColorRole::outlineVariant, 0.5};
        s.icon = {ColorRole::onSurfaceVariant};
        s.text = {ColorRole::onSurface};
        s.hint = {ColorRole::onSurfaceVariant, 0.6};
        s.sendFill = {KitColor::accent};
        s.sendContent = {KitColor::onAccent};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

const VoiceRecordingOverlayStyle &voiceRecordingOverlay()
{
    static const VoiceRecordingOverlayStyle style = [] {
        VoiceRecordingOverlayStyle s;
        s.barFill = {ColorRole::background};
        s.accent = {KitColor::accent};
        // The same red for light and dark, independent of the theme's roles.
        s.recordingRed = {0xFFFF3B30u, 0xFFFF3B30u};
        s.discardRed = {KitColor::destructive};
        s.onAccent = {KitColor::onAccent};
        s.secondary = {ColorRole::onSurfaceVariant};
        s.timerText = {ColorRole::onSurface};
        s.lockFill = {ColorRole::surface};
        s.lockBorder = {ColorRole::outlineVariant};
        s.lockShadow = {ColorRole::shadow, 0.08};
        return s;
    }();
    return style;
}

const SpellChipStyle &spellChip()
{
    // Designated initialisers must follow the declaration order of the struct. The resting, close
    // and active roles are left out and keep their defaults.
    static const SpellChipStyle style{
        .chipHeight = 32,
        .chipMinWidth = 50,
        .chipPaddingX = 10,
        .closeWidth = 48,
        .closeIconSize = 16,
        .closeIconStroke = 1.75,
        .borderWidth = 1,
        .textWeight = 400,
        .textRole = TextRole::labelLarge,
        .spacing = 8,
        .runSpacing = 6,
        .rowPadding = {10, 6, 10, 6},
        .shadowBlur = 6,
        .shadowOffsetY = 1.5,
        .shadow = {ColorRole::shadow, 0.45},
    };
    return style;
}

} // namespace facetkit::st

namespace facetkit {

using platform::ui::Theme;

QColor SpellChipStyle::color(ColorRole role) const
{
    return Theme::instance().color(role);
}

QColor SpellChipStyle::restingBackground() const
{
    return color(Theme::instance().isDark() ? restingBackgroundDark : restingBackgroundLight);
}

// Resolves against the stored scheme and not the current theme: with the theme dark, the role is
// still looked up in the light scheme.
QColor SpellChipStyle::activeTextColor() const
{
    return Theme::color(activeText, activeTextScheme);
}

QColor SpellChipStyle::shadowColor() const
{
    return shadow.color();
}

} // namespace facetkit
