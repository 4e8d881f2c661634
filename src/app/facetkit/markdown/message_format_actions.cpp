/*
 * Turns a text and its selection into a new text and selection, each edit being a pure function of
 * the value it is given. A selection is first clamped into the text; prefixing edits then rebuild
 * the text as what precedes, a separator, the changed lines, a separator and what follows, and the
 * new caret or range is counted from those same pieces. The overloads taking a controller read its
 * value, run the matching pure edit and set the result back.
 */
#include "app/facetkit/markdown/message_format_actions.h"

#include "platform/ui/text_controller.h"

#include <QStringList>

namespace facetkit {

using platform::ui::TextSelection;
using platform::ui::TextValue;

namespace {

// Half-open offsets in UTF-16 units; start equals end for a bare caret.
struct Span {
    int start;
    int end;
};

// The selection's bounds clamped into the text; none without a selection.
std::optional<Span> selectedSpan(const TextValue &value)
{
    if (!value.selection.isValid())
        return std::nullopt;
    const int length = int(value.text.size());
    // A selection can outlast the text it was made on: 3 to 9 in a text of 5 units becomes 3 to 5,
    // so the slicing and inserting done by the callers stays in range.
    return Span{qBound(0, value.selection.start(), length), qBound(0, value.selection.end(), length)};
}

int countNewlines(const QString &text, bool atEnd)
{
    int count = 0;
    const int length = int(text.size());
    // Walks inward from the chosen end and stops at the text's length, so a text of nothing but
    // line breaks is counted once through.
    while (count < length && text[atEnd ? length - 1 - count : count] == QLatin1Char('\n'))
        ++count;
    return count;
}

QString isolatingSeparator(const QString &neighbour, bool before)
{
    if (neighbour.isEmpty())
        return {};
    // The side facing the insertion is counted: for text before it the tail, for text after it the
    // head. "Hi\n" before a block has one break and gets one more.
    switch (countNewlines(neighbour, before)) {
    case 0:
        return QStringLiteral("\n\n");
    case 1:
        return QStringLiteral("\n");
    // Two or more breaks already leave a blank line; surplus ones are kept as they are.
    default:
        return {};
    }
}

// Prefixes each line of the selection, or of the caret's line when there is
// no range (a range is taken exactly, never widened to whole lines).
TextValue applyLineBlock(const TextValue &value, const QString &marker, const QString &emptyLine,
                         bool blankLineIsolation)
{
    const QString &text = value.text;
    const int length = int(text.size());
    int a = 0;
    int b = 0;
    const std::optional<Span> span = selectedSpan(value);
    if (span && span->start != span->end) {
        a = span->start;
        b = span->end;
    } else {
        // Without a selection the caret is taken to stand at the end, so the last line is the one
        // prefixed.
        const int p = span ? span->end : length;
        // The search starts at p - 1 so that a break right at the caret ends this line instead of
        // starting it. In "ab\ncd" with p = 4 the break at 2 gives a = 3. p == 0 is handled apart
        // because a start of -1 means the last character to lastIndexOf.
        a = p == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), p - 1)) + 1;
        b = int(text.indexOf(QLatin1Char('\n'), p));
        if (b < 0)
            b = length;
    }

    const QString block = text.mid(a, b - a);
    QString replacement;
    if (block.isEmpty()) {
        // On an empty line the full marker goes in, trailing blank included, ready for typing
        // behind it; emptyLine is for gaps inside a longer block.
        replacement = marker;
    } else {
        // With "> " the block "a\n\nb" becomes "> a\n>\n> b". A range that ends in a line break
        // has an empty last line, which gets emptyLine too.
        QStringList lines = block.split(QLatin1Char('\n'));
        for (QString &line : lines)
            line = line.isEmpty() ? emptyLine : marker + line;
        replacement = lines.join(QLatin1Char('\n'));
    }

    const QString before = text.left(a);
    const QString after = text.mid(b);
    QString separatorBefore;
    QString separatorAfter;
    if (blankLineIsolation) {
        separatorBefore = MessageFormatActions::separatorForBefore(before);
        separatorAfter = MessageFormatActions::separatorForAfter(after);
    } else {
        if (!before.isEmpty() && !before.endsWith(QLatin1Char('\n')))
            separatorBefore = QStringLiteral("\n");
        if (!after.isEmpty() && !after.startsWith(QLatin1Char('\n')))
            separatorAfter = QStringLiteral("\n");
    }

    // Separators stay outside the resulting selection: "Hi" plus "\n\n" puts start at 4, and a
    // replacement "> a" puts end at 7.
    const int start = int(before.size() + separatorBefore.size());
    const int end = start + int(replacement.size());
    const QString result = before + separatorBefore + replacement + separatorAfter + after;
    return {result, block.isEmpty() ? TextSelection::collapsed(end) : TextSelection::range(start, end)};
}

} // namespace

QString MessageFormatActions::separatorForBefore(const QString &before)
{
    return isolatingSeparator(before, true);
}

QString MessageFormatActions::separatorForAfter(const QString &after)
{
    return isolatingSeparator(after, false);
}

TextValue MessageFormatActions::wrapSelection(const TextValue &value, const QString &open, const QString &close)
{
    const std::optional<Span> span = selectedSpan(value);
    if (!span) {
        const QString text = value.text + open + close;
        // The caret is counted back from the end: "ab" with "**" on both sides gives "ab****" and
        // a caret at 4.
        return {text, TextSelection::collapsed(int(text.size() - close.size()))};
    }
    QString text = value.text;
    // The closing marker goes in first; inserting the opening one earlier would shift span->end.
    text.insert(span->end, close);
    text.insert(span->start, open);
    if (span->start == span->end)
        return {text, TextSelection::collapsed(span->start + int(open.size()))};
    // Both markers now lie before the caret: in "say hi" with 4 to 6 selected, "**" gives a caret
    // at 6 + 4 = 10.
    return {text, TextSelection::collapsed(span->end + int(open.size() + close.size()))};
}

TextValue MessageFormatActions::prependHeading(const TextValue &value)
{
    return applyLineBlock(value, QStringLiteral("## "), QStringLiteral("##"), false);
}

TextValue MessageFormatActions::prependQuote(const TextValue &value)
{
    return applyLineBlock(value, QStringLiteral("> "), QStringLiteral(">"), true);
}

TextValue MessageFormatActions::insertBlock(const TextValue &value, const QString &block)
{
    if (block.isEmpty())
        return value;
    const int length = int(value.text.size());
    // No selection becomes an empty span at the end, which turns replacing into appending.
    const Span span = selectedSpan(value).value_or(Span{length, length});
    const QString before = value.text.left(span.start);
    const QString after = value.text.mid(span.end);
    const QString separatorBefore = separatorForBefore(before);
    const int caret = int(before.size() + separatorBefore.size() + block.size());
    return {before + separatorBefore + block + separatorForAfter(after) + after, TextSelection::collapsed(caret)};
}

QString MessageFormatActions::linkText(const QString &label, const QString &url)
{
    return QLatin1Char('[') + (label.isEmpty() ? url : label) + QStringLiteral("](") + url + QLatin1Char(')');
}

std::optional<TextValue> MessageFormatActions::insertLink(const TextValue &taken, const LinkInput &input)
{
    // Trimming comes before the test, so an address of blanks alone yields no link; a label of
    // blanks alone is trimmed below and falls back to the address.
    const QString url = input.url.trimmed();
    if (url.isEmpty())
        return std::nullopt;
    return taken.replacingSelection(linkText(input.label.trimmed(), url));
}

void MessageFormatActions::wrapSelection(TextController &controller, const QString &open, const QString &close)
{
    controller.setValue(wrapSelection(controller.value(), open, close));
}

void MessageFormatActions::prependHeading(TextController &controller)
{
    controller.setValue(prependHeading(controller.value()));
}

void MessageFormatActions::prependQuote(TextController &controller)
{
    controller.setValue(prependQuote(controller.value()));
}

void MessageFormatActions::insertBlock(TextController &controller, const QString &block)
{
    // An empty block must not reach setValue at all, not even with an unchanged value.
    if (!block.isEmpty())
        controller.setValue(insertBlock(controller.value(), block));
}

} // namespace facetkit
