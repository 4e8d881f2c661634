/*
 * Defines the look of the markdown tools as constants that are built on first call. Two of them
 * embed copies of other defaults: the table header starts from the general field style, and the
 * help preview takes the bubble palette. Those copies are made once, so the tools match the fields
 * and bubbles without keeping values of their own.
 */
#include "app/facetkit/style_markdown.h"

namespace facetkit::st {

const TableEditorStyle &tableEditor()
{
    static const TableEditorStyle style{
        .background = {KitColor::listBackground},
        .bodyPadding = {16, 12, 16, 24},
        .gap = 8,
        .minCellWidth = 110,
        .cellPadding = {10, 10, 10, 10},
        .headerField =
            [] {
                // Copies the whole field style and replaces the fill alone, so borders, padding
                // and caret stay those of an ordinary field. The copy matters because field()
                // returns a shared constant.
                FieldStyle header = field();
                header.fill = {ColorRole::surfaceContainerHighest, 0.6};
                return header;
            }(),
        .headerWeight = 600,
        .countRole = TextRole::titleMedium,
        .confirmGap = 4,
    };
    return style;
}

const FormatToolbarStyle &formatToolbar()
{
    static const FormatToolbarStyle style{.margin = 4, .gap = 8};
    return style;
}

const LinkSheetStyle &linkSheet()
{
    static const LinkSheetStyle style{
        .titleGap = 20,
        .fieldGap = 16,
        .requiredMark = {ColorRole::error},
        .errorRole = TextRole::bodySmall,
        .error = {ColorRole::error},
        .errorInset = 6,
        .errorTop = 6,
        .bottomGap = 28,
    };
    return style;
}

const MarkdownHelpStyle &markdownHelp()
{
    // The order of entries must match the struct's. Line height is a factor: at a 20 px font, 1.35
    // gives 27 px.
    static const MarkdownHelpStyle style{
        .background = {KitColor::listBackground},
        .listPadding = {16, 12, 16, 24},
        .entryGap = 16,
        .introRole = TextRole::bodyMedium,
        .intro = {ColorRole::onSurface, 0.7},
        .introBottom = 4,
        .cardPadding = {14, 12, 14, 14},
        .titleRole = TextRole::bodyLarge,
        .titleWeight = 600,
        .innerGap = 8,
        .sourceRole = TextRole::bodyMedium,
        .sourceFamily = QStringLiteral("monospace"),
        .sourceLineHeight = 1.35,
        .sourceFill = {ColorRole::onSurface, 0.06},
        .sourceRadius = 8,
        .sourcePadding = {10, 8, 10, 8},
        .previewRole = TextRole::bodyMedium,
        .previewPadding = {12, 10, 12, 10},
        .previewRadius = 12,
        .previewBorder = {ColorRole::onSurface, 0.18},
        .previewBorderWidth = 1,
        // The incoming bubble's colours, so the preview reads like a message.
        .previewPalette = bubblePalette(),
        .previewCodeAlpha = 0.10,
    };
    return style;
}

} // namespace facetkit::st
