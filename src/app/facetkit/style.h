#pragma once

// The kit's styles as data. Every colour comes from a theme role (at an
// alpha where a state asks for one); every kit widget takes a small style
// struct of its metrics, roles and state alphas. The default instances all
// live in style.cpp, under namespace facetkit::st, so a screen composes a
// style from a default instead of copying a size, an alpha or a colour.

#include "platform/ui/theme.h"

#include <QColor>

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
