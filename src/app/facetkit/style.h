#pragma once

// The kit's styles as data: the roles every style is made of. Every colour
// comes from a role: one of the theme's scheme roles or one of the few
// colours the design fixes for the whole program (the accent, the list
// surfaces), at an alpha where a state asks for one. Every kit widget takes a
// small style struct of its metrics, roles and state alphas, declared with
// its widget family in style_<family>.h and given one default instance in
// that family's .cpp, under namespace facetkit::st, so a screen composes a
// style from a default (copy it, change a field) instead of copying a size,
// an alpha or a colour. A screen's own styles live beside the screen.

#include "platform/ui/theme.h"

#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>

namespace facetkit {

using platform::ui::Brightness;
using platform::ui::ColorRole;
using platform::ui::TextRole;

// The colours the design fixes rather than taking them from the scheme.
enum class KitColor {
    accent,        // the same in both brightnesses
    onAccent,      // text and icons on the accent
    quoteAccent,
    destructive,
    listBackground,
    listItem,
    listSeparator,
    listSecondary,
    listItemText,
    searchHighlight, // behind the matches of a search
};

// A colour given for each brightness.
struct FixedColor {
    QRgb light = 0;
    QRgb dark = 0;
    QColor color(Brightness brightness) const;
};

// A colour role: a scheme role of the theme or a colour of the kit.
class Role {
public:
    constexpr Role(ColorRole scheme) : m_scheme(scheme) {}
    constexpr Role(KitColor kit) : m_kit(kit), m_isKit(true) {}

    QColor color() const;
    QColor color(Brightness brightness) const;

    friend constexpr bool operator==(const Role &, const Role &) = default;

private:
    ColorRole m_scheme = ColorRole::onSurface;
    KitColor m_kit = KitColor::accent;
    bool m_isKit = false;
};

// The colour of a kit role in the current theme.
QColor kitColor(KitColor color);

// A role, optionally faded to an alpha.
struct ColorSpec {
    Role role = ColorRole::onSurface;
    qreal alpha = 1.0;

    // The colour in the current theme, or in the given brightness.
    QColor color() const;
    QColor color(Brightness brightness) const;
    ColorSpec withAlpha(qreal a) const { return {role, a}; }
};

// `color` with its alpha multiplied by `alpha` (a state layer over a colour
// a caller chose).
QColor faded(QColor color, qreal alpha);

// The state layers of interactive widgets: an overlay of the content colour
// while hovered, focused or pressed, and the fade of a disabled widget.
struct StateAlphas {
    qreal hover = 0;
    qreal focus = 0;
    qreal pressed = 0;
    qreal disabledContent = 0;
    qreal disabledContainer = 0;

    // The overlay alpha for a widget's state, 0 at rest.
    qreal overlay(bool pressed, bool focused, bool hovered) const;
};

// ---- app/facetkit/theme.cpp: the palette of the standard widgets ----
struct AppThemeStyle {
    ColorSpec hint;                 // placeholder text
    qreal selectionAlphaLight = 0;  // of the accent
    qreal selectionAlphaDark = 0;
    StateAlphas states;
};

namespace st {
const StateAlphas &stateAlphas();
const AppThemeStyle &appTheme();
} // namespace st

} // namespace facetkit
