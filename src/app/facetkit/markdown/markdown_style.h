#pragma once

// The look of rendered messages: metrics in logical pixels at text scale 1,
// colours as the kit's roles, and the opacities applied to them.

#include "app/facetkit/tokens.h"

#include <QColor>
#include <QString>

namespace facetkit {

struct MessageMarkdownStyle {
    QColor linkColor = kAccent;
    QColor quoteAccent = kQuoteAccent;
    qreal referenceFontSize = 14; // the body size the metrics below are drawn for

    qreal paragraphGap = 8; // between top-level blocks
    qreal lineGap = 4;      // after a line break inside a paragraph
    qreal headingScales[3] = {1.3, 1.2, 1.1};
    int headingWeight = 700;
    QString monospaceFamily = QStringLiteral("monospace");

    qreal boxRadius = 6;
    qreal quoteBar = 3;
    qreal quotePadStart = 10, quotePadTop = 4, quotePadEnd = 6, quotePadBottom = 4;
    qreal quoteMargin = 2;
    qreal quoteCodeAlpha = 0.12;
    qreal codePadX = 8, codePadY = 6;
    qreal codeMargin = 4;
    qreal ruleThickness = 1, ruleMargin = 6, ruleAlpha = 0.4;

    qreal cellPadX = 8, cellPadY = 4;
    qreal gridLine = 0.5, gridMargin = 4, gridBorderAlpha = 0.3, gridHeaderAlpha = 0.08;

    qreal bulletColumn = 18, numberColumn = 26, markerGap = 4, itemGap = 2;
    QString bullets[3] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
    QString taskChecked = QStringLiteral("☑ ");
    QString taskOpen = QStringLiteral("☐ ");

    // The quote colours of a bubble, by brightness: how far the text colour
    // moves toward the quote accent, and the opacities of bar and fill.
    qreal quoteTextMixDark = 0.14, quoteTextMixLight = 0.10;
    qreal quoteBarAlphaDark = 0.70, quoteBarAlphaLight = 0.60;
    qreal quoteTintAlphaDark = 0.16, quoteTintAlphaLight = 0.10;
    qreal codeBackgroundAlpha = 0.10; // of the bubble's text colour
};

inline const MessageMarkdownStyle &defaultMessageMarkdownStyle()
{
    static const MessageMarkdownStyle style;
    return style;
}

} // namespace facetkit
