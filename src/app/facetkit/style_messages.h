#pragma once

// Messages as drawn: the bubbles' colours, rendered markdown, jumbo emoji, the
// appear animation and the wallpaper behind them. One default of each, in
// style_messages.cpp.

#include "app/facetkit/style.h"

namespace facetkit {

// The colours of a message bubble: the fills of the two sides and the text
// on them. The conversation's bubbles, the intro's mock-ups and the markdown
// help's previews paint with the same palette.
struct BubblePaletteStyle {
    // Fills: incoming is the surface of the brightness; outgoing lays the
    // accent over it at an alpha of its own per brightness.
    FixedColor surface;
    Role accent = KitColor::accent;
    qreal outgoingAccentLight = 0;
    qreal outgoingAccentDark = 0;
    // Text on a light fill, on a dark one.
    QRgb textOnLight = 0;
    QRgb textOnDark = 0;
    qreal luminanceSplit = 0;

    QColor incoming(Brightness brightness) const;
    QColor outgoing(Brightness brightness) const;
    // The text colour on a fill: the light one's above the luminance split.
    QColor textOn(const QColor &fill) const;
};

// Metrics in logical pixels at text scale 1, colours as roles, and the
// opacities applied to them.
struct MessageMarkdownStyle {
    ColorSpec link;
    ColorSpec quoteAccent;
    qreal referenceFontSize = 0; // the body size the metrics below are drawn for

    qreal paragraphGap = 0; // between top-level blocks
    qreal lineGap = 0;      // after a line break inside a paragraph
    qreal headingScales[3] = {};
    int headingWeight = 0;
    QString monospaceFamily;

    qreal boxRadius = 0;
    qreal quoteBar = 0;
    qreal quotePadStart = 0, quotePadTop = 0, quotePadEnd = 0, quotePadBottom = 0;
    qreal quoteMargin = 0;
    qreal quoteCodeAlpha = 0;
    qreal codePadX = 0, codePadY = 0;
    qreal codeMargin = 0;
    qreal ruleThickness = 0, ruleMargin = 0, ruleAlpha = 0;

    qreal cellPadX = 0, cellPadY = 0;
    qreal gridLine = 0, gridMargin = 0, gridBorderAlpha = 0, gridHeaderAlpha = 0;

    qreal bulletColumn = 0, numberColumn = 0, markerGap = 0, itemGap = 0;
    QString bullets[3];
    QString taskChecked;
    QString taskOpen;

    // The quote colours of a bubble, by brightness: how far the text colour
    // moves toward the quote accent, and the opacities of bar and fill.
    qreal quoteTextMixDark = 0, quoteTextMixLight = 0;
    qreal quoteBarAlphaDark = 0, quoteBarAlphaLight = 0;
    qreal quoteTintAlphaDark = 0, quoteTintAlphaLight = 0;
};

struct JumboEmojiStyle {
    qreal one = 0;   // the size of a single emoji
    qreal two = 0;
    qreal three = 0;
};

struct BubbleAppearStyle {
    int durationMs = 380;
    qreal scaleFrom = 0.4;
    qreal rise = 16;
    // The share of the run after which the bubble is opaque.
    qreal fadeEnd = 0.6;
};

struct MatrixWallpaperStyle {
    FixedColor background;
    FixedColor glyph;
    int columnWidth = 0;
    int rowHeight = 0;
    int glyphPixelSize = 0;
    int glyphWeight = 0;
    int glyphInset = 0;
};

namespace st {
const BubblePaletteStyle &bubblePalette();
const MessageMarkdownStyle &messageMarkdown();
const JumboEmojiStyle &jumboEmoji();
const BubbleAppearStyle &bubbleAppear();
const MatrixWallpaperStyle &matrixWallpaper();
} // namespace st

} // namespace facetkit
