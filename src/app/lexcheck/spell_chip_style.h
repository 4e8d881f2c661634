#pragma once

#include "platform/ui/theme.h"

#include <QColor>
#include <QMargins>

namespace lexcheck {

// The look of the suggestion chips: metrics in logical pixels, colours as
// theme roles. The accent comes from the host.
struct SpellChipStyle {
    int chipHeight = 32;
    int chipMinWidth = 50;
    int chipPaddingX = 10;
    int closeWidth = 48;
    int closeIconSize = 16;
    qreal closeIconStroke = 1.75;
    qreal borderWidth = 1;
    int textWeight = 400;
    platform::ui::TextRole textRole = platform::ui::TextRole::labelLarge;

    // The row: between chips, between lines, around the whole.
    int spacing = 8;
    int runSpacing = 6;
    QMargins rowPadding{10, 6, 10, 6};

    // Elevation: a soft shadow below each chip.
    qreal shadowBlur = 6;
    qreal shadowOffsetY = 1.5;
    qreal shadowAlpha = 0.45;
    platform::ui::ColorRole shadow = platform::ui::ColorRole::shadow;

    // At rest: a white chip on a light theme, the surface on a dark one, grey
    // text with a border of the opposite grey.
    platform::ui::ColorRole restingBackgroundLight = platform::ui::ColorRole::surfaceContainerLowest;
    platform::ui::ColorRole restingBackgroundDark = platform::ui::ColorRole::surface;
    platform::ui::ColorRole restingText = platform::ui::ColorRole::onSurfaceVariant;
    platform::ui::ColorRole restingBorder = platform::ui::ColorRole::outlineVariant;
    // The close chip: its border and its icon.
    platform::ui::ColorRole closeBorder = platform::ui::ColorRole::outlineVariant;
    platform::ui::ColorRole closeIcon = platform::ui::ColorRole::onSurfaceVariant;
    // Focused, hovered or pressed: the accent with the text that a filled
    // surface carries. The accent does not change with the theme, so its
    // text is taken from the light scheme in both.
    platform::ui::ColorRole activeText = platform::ui::ColorRole::onPrimary;
    platform::ui::Brightness activeTextScheme = platform::ui::Brightness::light;

    QColor restingBackground() const;
    QColor color(platform::ui::ColorRole role) const;
    QColor activeTextColor() const;
    QColor shadowColor() const;
};

// The one instance the chips use.
const SpellChipStyle &defaultSpellChipStyle();

} // namespace lexcheck
