/*
 * Resolves the kit's colour roles to QColors and holds the state alphas its styles share. A
 * ColorSpec asks its Role for a colour, the Role reads either the fixed table here or the theme's
 * scheme, and the spec's alpha is multiplied in last. Overloads without a brightness read the
 * current one at each call, so a stored QColor does not follow a theme change.
 */
#include "app/facetkit/style.h"

namespace facetkit {

using platform::ui::Theme;

namespace {

// The colours the design fixes: the accent of the whole program (the same
// in both brightnesses), and the grey list surfaces, which are a touch
// cooler than the scheme's neutral ones.
FixedColor fixedColor(KitColor color)
{
    switch (color) {
    case KitColor::accent: return {0xFF326AFBu, 0xFF326AFBu};
    case KitColor::onAccent: return {0xFFFFFFFFu, 0xFFFFFFFFu};
    case KitColor::quoteAccent: return {0xFFAB23D8u, 0xFFAB23D8u};
    case KitColor::destructive: return {0xFFDE3B3Bu, 0xFFDE3B3Bu};
    case KitColor::listBackground: return {0xFFF1F1F3u, 0xFF010102u};
    case KitColor::listItem: return {0xFFFCFCFFu, 0xFF17171Au};
    case KitColor::listSeparator: return {0xFFE4E4E7u, 0xFF3A3A3Du};
    case KitColor::listSecondary: return {0xFF8B8B8Eu, 0xFF99999Eu};
    case KitColor::listItemText: return {0xFF010102u, 0xFFFAFAFFu};
    case KitColor::searchHighlight: return {0xFFFFD740u, 0xFFFFD740u};
    }
    // Reached only by a value without a case above; both colours are then 0, fully transparent.
    return {};
}

} // namespace

QColor FixedColor::color(Brightness brightness) const
{
    // fromRgba keeps the alpha byte, which the QColor(QRgb) constructor would ignore.
    return QColor::fromRgba(brightness == Brightness::dark ? dark : light);
}

QColor Role::color() const
{
    return color(Theme::instance().brightness());
}

QColor Role::color(Brightness brightness) const
{
    return m_isKit ? fixedColor(m_kit).color(brightness) : Theme::color(m_scheme, brightness);
}

QColor kitColor(KitColor color)
{
    return Role(color).color();
}

QColor ColorSpec::color() const
{
    return color(Theme::instance().brightness());
}

QColor ColorSpec::color(Brightness brightness) const
{
    return faded(role.color(brightness), alpha);
}

QColor faded(QColor color, qreal alpha)
{
    // Multiplies rather than replaces: a colour already at 0.5, faded by 0.5, ends at 0.25.
    if (alpha != 1.0)
        color.setAlphaF(color.alphaF() * alpha);
    return color;
}

qreal StateAlphas::overlay(bool isPressed, bool isFocused, bool isHovered) const
{
    // The strongest claim wins and nothing is summed: with stateAlphas(), pressed while hovered
    // gives 0.10, not 0.18.
    if (isPressed)
        return pressed;
    if (isFocused)
        return focus;
    return isHovered ? hover : 0.0;
}

namespace st {

const StateAlphas &stateAlphas()
{
    static const StateAlphas alphas{
        .hover = 0.08, .focus = 0.10, .pressed = 0.10, .disabledContent = 0.38, .disabledContainer = 0.12};
    return alphas;
}

const AppThemeStyle &appTheme()
{
    static const AppThemeStyle style{
        .hint = {ColorRole::onSurfaceVariant, 0.5},
        .selectionAlphaLight = 0.25,
        .selectionAlphaDark = 0.40,
        .states = stateAlphas(),
    };
    return style;
}

} // namespace st

} // namespace facetkit
