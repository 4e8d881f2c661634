/*
 * Computes bubble colours and supplies the default styles for messages and their wallpaper. A
 * bubble's fill comes first, either the plain surface or the surface tinted with the accent; that
 * fill is then passed to textOn(), which picks dark or light text from its luminance. The palette
 * holds the inputs to this, so its alphas and its split have to be tuned together.
 */
#include "app/facetkit/style_messages.h"

#include <cmath>

namespace facetkit {

namespace {

// Undoes the sRGB curve per channel, then weights the results; the weights add up to 1, so black
// gives 0 and white 1. Alpha is ignored. A mid grey of 0.5 comes out near 0.21, well below its
// channel value.
qreal relativeLuminance(const QColor &color)
{
    const auto channel = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// Mixes per channel and returns an opaque colour. The alphas of both inputs are ignored, and alpha
// must lie in 0 to 1 to keep the channels in range.
QColor over(const QColor &top, qreal alpha, const QColor &bottom)
{
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

} // namespace

QColor BubblePaletteStyle::incoming(Brightness brightness) const
{
    return surface.color(brightness);
}

// With the default palette in dark, an accent channel of 255 over the surface's 31 gives 255 *
// 0.22 + 31 * 0.78, about 80.
QColor BubblePaletteStyle::outgoing(Brightness brightness) const
{
    const qreal alpha = brightness == Brightness::dark ? outgoingAccentDark : outgoingAccentLight;
    return over(accent.color(brightness), alpha, surface.color(brightness));
}

// A luminance equal to the split counts as dark. fromRgba() keeps the alpha byte, which the QColor
// constructor taking a QRgb would drop, turning the 87 % black solid.
QColor BubblePaletteStyle::textOn(const QColor &fill) const
{
    return QColor::fromRgba(relativeLuminance(fill) > luminanceSplit ? textOnLight : textOnDark);
}

} // namespace facetkit

namespace facetkit::st {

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

const MessageMarkdownStyle &messageMarkdown()
{
    static const MessageMarkdownStyle style = [] {
        MessageMarkdownStyle s;
        s.link = {KitColor::accent};
        s.quoteAccent = {KitColor::quoteAccent};
        s.referenceFontSize = 14;
        s.paragraphGap = 8;
        s.lineGap = 4;
        s.headingScales[0] = 1.3;
        s.headingScales[1] = 1.2;
        s.headingScales[2] = 1.1;
        s.headingWeight = 700;
        s.monospaceFamily = QStringLiteral("monospace");
        s.boxRadius = 6;
        s.quoteBar = 3;
        s.quotePadStart = 10;
        s.quotePadTop = 4;
        s.quotePadEnd = 6;
        s.quotePadBottom = 4;
        s.quoteMargin = 2;
        s.quoteCodeAlpha = 0.12;
        s.codePadX = 8;
        s.codePadY = 6;
        s.codeMargin = 4;
        s.ruleThickness = 1;
        s.ruleMargin = 6;
        s.ruleAlpha = 0.4;
        s.cellPadX = 8;
        s.cellPadY = 4;
        s.gridLine = 0.5;
        s.gridMargin = 4;
        s.gridBorderAlpha = 0.3;
        s.gridHeaderAlpha = 0.08;
        s.bulletColumn = 18;
        s.numberColumn = 26;
        s.markerGap = 4;
        s.itemGap = 2;
        s.bullets[0] = QStringLiteral("•");
        s.bullets[1] = QStringLiteral("◦");
        s.bullets[2] = QStringLiteral("▪");
        // The trailing space belongs to the marker and separates it from the text.
        s.taskChecked = QStringLiteral("☑ ");
        s.taskOpen = QStringLiteral("☐ ");
        s.quoteTextMixDark = 0.14;
        s.quoteTextMixLight = 0.10;
        s.quoteBarAlphaDark = 0.70;
        s.quoteBarAlphaLight = 0.60;
        s.quoteTintAlphaDark = 0.16;
        s.quoteTintAlphaLight = 0.10;
        return s;
    }();
    return style;
}

const JumboEmojiStyle &jumboEmoji()
{
    static const JumboEmojiStyle style{.one = 56, .two = 44, .three = 36};
    return style;
}

const BubbleAppearStyle &bubbleAppear()
{
    // Takes all its values from the member defaults. A const object without an initialiser needs a
    // default for every member, so a new one must have it too.
    static const BubbleAppearStyle style;
    return style;
}

const MatrixWallpaperStyle &matrixWallpaper()
{
    // The colour pairs are light first, then dark.
    static const MatrixWallpaperStyle style{
        .background = {0xFFEDF5ECu, 0xFF0A120Bu},
        .glyph = {0xFF14813Bu, 0xFF41FF6Au},
        .columnWidth = 14,
        .rowHeight = 16,
        .glyphPixelSize = 13,
        .glyphWeight = 600,
        .glyphInset = 2,
    };
    return style;
}

} // namespace facetkit::st
