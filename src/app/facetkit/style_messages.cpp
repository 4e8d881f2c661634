#include "app/facetkit/style_messages.h"

namespace facetkit::st {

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
    static const BubbleAppearStyle style;
    return style;
}

const MatrixWallpaperStyle &matrixWallpaper()
{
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
