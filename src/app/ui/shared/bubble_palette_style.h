#pragma once

// The colours of a message bubble: the fills of the two sides and the text
// on them. The conversation's bubbles and the intro's mock-ups paint with the
// same palette; its one default is in bubble_palette_style.cpp.

#include "app/facetkit/style.h"

namespace corvane {

struct BubblePaletteStyle {
    // Fills: incoming is the surface of the brightness; outgoing lays the
    // accent over it at an alpha of its own per brightness.
    facetkit::FixedColor surface;
    facetkit::Role accent = facetkit::KitColor::accent;
    qreal outgoingAccentLight = 0;
    qreal outgoingAccentDark = 0;
    // Text on a light fill, on a dark one.
    QRgb textOnLight = 0;
    QRgb textOnDark = 0;
    qreal luminanceSplit = 0;

    QColor incoming(platform::ui::Brightness brightness) const;
    QColor outgoing(platform::ui::Brightness brightness) const;
    // The text colour on a fill: the light one's above the luminance split.
    QColor textOn(const QColor &fill) const;
};

namespace st {
const BubblePaletteStyle &bubblePalette();
} // namespace st

} // namespace corvane
