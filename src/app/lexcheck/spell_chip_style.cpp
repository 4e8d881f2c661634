/*
 * Turns the colour roles stored in the chip style into colours of the current theme at each call,
 * so a theme switch shows at the next paint.
 */
#include "app/lexcheck/spell_chip_style.h"

namespace lexcheck {

using platform::ui::Theme;

QColor SpellChipStyle::color(platform::ui::ColorRole role) const
{
    return Theme::instance().color(role);
}

QColor SpellChipStyle::restingBackground() const
{
    return color(Theme::instance().isDark() ? restingBackgroundDark : restingBackgroundLight);
}

QColor SpellChipStyle::activeTextColor() const
{
    return Theme::color(activeText, activeTextScheme);
}

QColor SpellChipStyle::shadowColor() const
{
    QColor c = color(shadow);
    // Replaces the alpha that the role's colour brings along.
    c.setAlphaF(float(shadowAlpha));
    return c;
}

const SpellChipStyle &defaultSpellChipStyle()
{
    static const SpellChipStyle style;
    return style;
}

} // namespace lexcheck
