// Message markdown on any text: the parser, the preview text, the table
// codec and the jumbo-emoji test must neither throw nor break their
// promises about ranges and rows.

#include "fuzz_support.h"

#include "app/facetkit/jumbo_emoji.h"
#include "app/facetkit/markdown/markdown_table_codec.h"
#include "app/facetkit/markdown/message_link_policy.h"
#include "app/facetkit/markdown/message_markdown.h"

using namespace facetkit;

namespace {

// Gives a cell the form it should have after one trip through the table text: a line break would
// end the row, so it becomes a blank. Trimming comes second, so that breaks at the edges vanish
// too: "\na\nb" becomes "a b".
QString normalizedCell(QString cell)
{
    cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cell.trimmed();
}

// Takes any caret, also one outside the text; finding no table there is a valid answer.
void checkTableRange(const QString &text, qsizetype caret)
{
    const std::optional<TextRange> range = MarkdownTableCodec::tableRangeAt(text, caret);
    if (!range)
        return;
    FUZZ_CHECK(range->start >= 0 && range->start < range->end && range->end <= text.size());
    // A range covers whole lines. The test for 0 comes first, so that the character before the
    // text is never read.
    FUZZ_CHECK(range->start == 0 || text[range->start - 1] == QLatin1Char('\n'));
    FUZZ_CHECK(range->end == text.size() || text[range->end] == QLatin1Char('\n'));
    const qsizetype clamped = std::clamp<qsizetype>(caret, 0, text.size());
    // The caret may also stand just behind the line break that ends the range, hence the 1.
    FUZZ_CHECK(clamped >= range->start && clamped <= range->end + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz_support::text(data, size);

    if (const std::optional<MarkdownTree> tree = MessageMarkdown::parse(text)) {
        for (const MarkdownNode &node : tree->nodes) {
            // Children are indices into the tree's flat node list, so one out of range would send
            // a walk of the tree outside it.
            for (int child : node.children)
                FUZZ_CHECK(child >= 0 && size_t(child) < tree->nodes.size());
        }
        (void)tree->depth();
    }
    (void)MessageMarkdown::strip(text);
    (void)MessageMarkdown::containsList(text);
    (void)MessageMarkdown::containsTable(text);
    for (const AutoLinkSegment &segment : MessageMarkdown::autoLinkSegments(text)) {
        FUZZ_CHECK(segment.start >= 0 && segment.length > 0 && segment.start + segment.length <= text.size());
        if (segment.isLink)
            (void)linkTapDecision(text.mid(segment.start, segment.length), segment.target);
    }

    const QList<QStringList> rows = MarkdownTableCodec::parse(text);
    // With no rows the body never runs, so front() is not called on an empty list.
    for (const QStringList &row : rows)
        FUZZ_CHECK(row.size() == rows.front().size());
    checkTableRange(text, 0);
    checkTableRange(text, text.size());
    checkTableRange(text, text.size() / 2);
    // This caret and the next lie outside the text; the check measures them as the text's end and
    // as 0.
    checkTableRange(text, text.size() + 5);
    checkTableRange(text, -3);

    // What the serializer writes with two or more columns reads back cell
    // for cell, line breaks turned into blanks and cells trimmed.
    if (!rows.isEmpty() && rows.front().size() >= 2) {
        const QList<QStringList> back = MarkdownTableCodec::parse(MarkdownTableCodec::serialize(rows));
        // Together with the test of r in the loop below, this makes the row counts equal; that
        // test also keeps back[r] within the list.
        FUZZ_CHECK(back.size() <= rows.size());
        qsizetype r = 0;
        for (const QStringList &row : rows) {
            QStringList expected;
            for (const QString &cell : row)
                expected.append(normalizedCell(cell));
            FUZZ_CHECK(r < back.size() && back[r] == expected);
            ++r;
        }
    }

    const bool jumbo = isJumboEmojiText(text);
    const qreal fontSize = jumboEmojiFontSize(text);
    // The size must be one of these three for any text, jumbo or not.
    FUZZ_CHECK(fontSize == 56 || fontSize == 44 || fontSize == 36);
    (void)jumbo;
    return 0;
}
