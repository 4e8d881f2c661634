/*
 * Works out the fills of message bubbles and a text colour to read on them. Incoming bubbles take
 * the plain surface, outgoing ones the accent blended onto it, and textOn picks one of two text
 * colours by the fill's luminance.
 */
#include "app/ui/shared/bubble_palette_style.h"

#include <cmath>

namespace corvane {

using platform::ui::Brightness;

namespace {

qreal relativeLuminance(const QColor &color)
{
    // Undoes the sRGB gamma before the weighted sum; black gives 0 and white 1.
    const auto channel = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

QColor over(const QColor &top, qreal alpha, const QColor &bottom)
{
    // The result is opaque, as both colours' own alpha is ignored: black over white at 0.14 gives
    // 0.86 per channel.
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

} // namespace

QColor BubblePaletteStyle::incoming(Brightness brightness) const
{
    return surface.color(brightness);
}

QColor BubblePaletteStyle::outgoing(Brightness brightness) const
{
    const qreal alpha = brightness == Brightness::dark ? outgoingAccentDark : outgoingAccentLight;
    return over(accent.color(brightness), alpha, surface.color(brightness));
}

QColor BubblePaletteStyle::textOn(const QColor &fill) const
{
    // With the split at 0.5, white (1.0) gets textOnLight and 0x1F1F1F (about 0.014) textOnDark.
    return QColor::fromRgba(relativeLuminance(fill) > luminanceSplit ? textOnLight : textOnDark);
}

namespace st {

const BubblePaletteStyle &bubblePalette()
{
    static const BubblePaletteStyle style{
        .surface = {.light = 0xFFFFFFFFu, .dark = 0xFF1F1F1Fu},
        .outgoingAccentLight = 0.14,
        .outgoingAccentDark = 0.22,
        .textOnLight = 0xDE000000u, // black at 87 %
        .textOnDark = 0xFFFFFFFFu,
        .luminanceSplit = 0.5,
    };
    return style;
}

} // namespace st

} // namespace corvane
