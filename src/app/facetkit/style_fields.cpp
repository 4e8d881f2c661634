/*
 * Holds the default look of text fields and of search marks, each created on first use and then
 * shared. The field style is also the base that the table editor copies for its header cells, so a
 * change here shows there too.
 */
#include "app/facetkit/style_fields.h"

namespace facetkit::st {

const FieldStyle &field()
{
    // Dense padding trims 6 px above and 6 below, making a field 12 px lower at the same text
    // size.
    static const FieldStyle style{
        .fill = {KitColor::listItem},
        .border = {ColorRole::outlineVariant},
        .focusedBorder = {KitColor::accent},
        .errorBorder = {ColorRole::error},
        .borderWidth = 0.5,
        .errorBorderWidth = 1.0,
        .padding = {12, 14, 12, 14},
        .densePadding = {12, 8, 12, 8},
        .iconSpacing = 8,
        .textRole = TextRole::bodyLarge,
        .hint = {ColorRole::onSurfaceVariant, 0.5},
        .caret = {KitColor::accent},
        .caretWidth = 2,
        .captionRole = TextRole::bodyLarge,
        .captionStartInset = 6,
        .captionBottom = 5,
    };
    return style;
}

const HighlightedTextStyle &highlightedText()
{
    static const HighlightedTextStyle style = [] {
        HighlightedTextStyle s;
        s.mark = {KitColor::searchHighlight, 0.5};
        return s;
    }();
    return style;
}

} // namespace facetkit::st
