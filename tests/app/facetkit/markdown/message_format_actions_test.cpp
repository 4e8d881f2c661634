/*
 * Checks the pure text edits behind message formatting: each takes a text with its selection and
 * returns a new one. Selections are written into the strings as visible marks, which marked()
 * turns into a TextValue and shown() turns back, so one string comparison covers both text and
 * selection. The last test covers the check that decides whether an address looks like a link.
 */
#include "app/facetkit/markdown/message_format_actions.h"
#include "app/facetkit/markdown/message_markdown.h"

#include <gtest/gtest.h>

using facetkit::LinkInput;
using facetkit::MessageFormatActions;
using facetkit::MessageMarkdown;
using platform::ui::TextSelection;
using platform::ui::TextValue;

namespace {

// "a«b»c" selects b, "a‸c" puts the caret after a, a text without marks has
// no selection at all.
TextValue marked(const QString &text)
{
    TextValue value;
    value.text = text;
    // The caret mark is looked for first, so a text that holds one is never searched for a range.
    const qsizetype caret = text.indexOf(QStringLiteral("‸"));
    if (caret >= 0) {
        value.text.remove(caret, 1);
        value.selection = TextSelection::collapsed(int(caret));
        return value;
    }
    const qsizetype open = text.indexOf(QStringLiteral("«"));
    if (open >= 0) {
        value.text.remove(open, 1);
        // Searched for after the opening mark is gone, so the index is already the final offset:
        // "a«b»c" becomes "ab»c" with open 1 and close 2. A text with an opening mark must have a
        // closing one too.
        const qsizetype close = value.text.indexOf(QStringLiteral("»"));
        value.text.remove(close, 1);
        value.selection = TextSelection::range(int(open), int(close));
    }
    return value;
}

// The reverse of marked(): an invalid selection prints no marks, which keeps "no selection"
// distinct from a caret at the end.
QString shown(const TextValue &value)
{
    if (!value.selection.isValid())
        return value.text;
    QString text = value.text;
    if (value.selection.isCollapsed())
        return text.insert(value.selection.start(), QStringLiteral("‸"));
    // The end mark goes in first, because inserting at the start would shift the end offset by
    // one.
    text.insert(value.selection.end(), QStringLiteral("»"));
    return text.insert(value.selection.start(), QStringLiteral("«"));
}

// Both strings use the selection marks described above, and the name is printed when a case fails.
struct Case {
    const char *name;
    const char *before;
    const char *after;
};

// Wrapping is no toggle: the selected "**b**" gains a second pair, and its caret lands at 2 + 5 +
// 2 = 9. With nothing selected the caret goes between the markers, ready for typing.
TEST(MessageFormatActions, WrapsTheRangeOrTheCaretAndNeverRemovesMarkers)
{
    const Case cases[] = {
        {"range: caret after the closing marker", "a«b»c", "a**b**‸c"},
        {"caret: between the markers", "a‸c", "a**‸**c"},
        {"no selection: appended", "x", "x**‸**"},
        {"existing markers stay", "«**b**»", "****b****‸"},
        {"empty text", "‸", "**‸**"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shown(MessageFormatActions::wrapSelection(marked(QString::fromUtf8(c.before)), "**", "**")),
                  QString::fromUtf8(c.after))
            << c.name;
    }
    EXPECT_EQ(shown(MessageFormatActions::wrapSelection(marked("a«b»c"), "`", "`")), "a`b`‸c");
}

TEST(MessageFormatActions, QuoteAndHeadingWorkOnLines)
{
    // A quote needs a blank line on each side that has text, so missing line breaks are filled up
    // to two. In "a\nb\nc" with the caret on "b", one break is added before and one after. A line
    // holding just a space is not blank for this count. The new block ends up selected, except in
    // the empty text, where the caret follows the marker.
    const Case quotes[] = {
        {"caret line, blank lines around", "a\nb‸\nc", "a\n\n«> b»\n\nc"},
        {"empty text", "‸", "> ‸"},
        {"no selection: the last line", "a\nb", "a\n\n«> b»"},
        {"empty lines become the bare marker", "«a\n\nb»", "«> a\n>\n> b»"},
        {"a range is not widened", "hello «world»", "hello \n\n«> world»"},
        {"two breaks before already", "a\n\n‸b", "a\n\n«> b»"},
        {"only line breaks count", "a\n \n‸b", "a\n \n\n«> b»"},
        {"caret at the start of a line", "a\n‸b", "a\n\n«> b»"},
    };
    for (const Case &c : quotes) {
        EXPECT_EQ(shown(MessageFormatActions::prependQuote(marked(QString::fromUtf8(c.before)))),
                  QString::fromUtf8(c.after))
            << c.name;
    }
    // A heading needs only a line of its own, so "ab«cd»ef" gets a single break on each side. An
    // empty line alone gets the marker with its space and the caret, while one inside a range gets
    // the bare "##".
    const Case headings[] = {
        {"caret line, no blank lines", "a\nb‸\nc", "a\n«## b»\nc"},
        {"empty line: the bare marker", "a\n‸\nc", "a\n## ‸\nc"},
        {"range mid line gets its own line", "ab«cd»ef", "ab\n«## cd»\nef"},
        {"empty line inside a range", "«a\n\nb»", "«## a\n##\n## b»"},
    };
    for (const Case &c : headings) {
        EXPECT_EQ(shown(MessageFormatActions::prependHeading(marked(QString::fromUtf8(c.before)))),
                  QString::fromUtf8(c.after))
            << c.name;
    }
}

// The block follows the quote's spacing, with two breaks towards any neighbouring text and none at
// the edges of the message. The caret stops right behind the block, before the breaks that follow
// it.
TEST(MessageFormatActions, InsertsABlockOnLinesOfItsOwn)
{
    const QString table = QStringLiteral("| A | B |\n| --- | --- |");
    const struct {
        const char *name;
        const char *before;
        QString after;
    } cases[] = {
        {"empty composer", "‸", table + "‸"},
        {"middle of a line", "ab‸cd", "ab\n\n" + table + "‸\n\ncd"},
        {"after one line break", "ab\n‸", "ab\n\n" + table + "‸"},
        {"after two line breaks", "ab\n\n‸", "ab\n\n" + table + "‸"},
        {"no selection: at the end", "ab", "ab\n\n" + table + "‸"},
        {"a range is replaced", "a«xx»b", "a\n\n" + table + "‸\n\nb"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shown(MessageFormatActions::insertBlock(marked(QString::fromUtf8(c.before)), table)), c.after)
            << c.name;
    // An empty block changes nothing, so not even the line breaks are inserted.
    EXPECT_EQ(shown(MessageFormatActions::insertBlock(marked("a‸b"), QString())), "a‸b");
}

TEST(MessageFormatActions, LinkTextUsesTheAddressForAnEmptyLabelAndEscapesNothing)
{
    // The result is optional, and dereferencing it is valid here because the address is not blank.
    EXPECT_EQ(shown(*MessageFormatActions::insertLink(marked("see «site» now"), {QStringLiteral("site"), QStringLiteral("ab.cd")})),
              "see [site](ab.cd)‸ now");
    // Label and address are both trimmed; the blank label then counts as empty and the address
    // stands in for it.
    EXPECT_EQ(shown(*MessageFormatActions::insertLink(marked("x‸"), {QStringLiteral("  "), QStringLiteral(" ab.cd ")})),
              "x[ab.cd](ab.cd)‸");
    EXPECT_EQ(shown(*MessageFormatActions::insertLink(marked("x"), {QStringLiteral("a]b"), QStringLiteral("u.v/(x)")})),
              "x[a]b](u.v/(x))‸");
    // A blank address gives no value at all, even when there is a label.
    EXPECT_FALSE(MessageFormatActions::insertLink(marked("x"), {QStringLiteral("label"), QStringLiteral("  ")}));
}

TEST(MessageMarkdown, LooksLikeLinkWithEcmaScriptMeanings)
{
    // In ECMAScript \w covers ASCII letters only, while \s includes the no-break and em spaces.
    // That is why "bücher.de" fails and a no-break space inside an address counts as white space.
    const struct {
        const char *text;
        bool link;
    } cases[] = {
        {"mailto:someone", true},         // a scheme without slashes
        {"https://example.com/a?b#c", true},
        {"word", false},                  // a single word
        {"ab.cd", true},
        {"sub.example.org/path?q=1", true},
        {"example.com.", false},          // a trailing dot
        {"a b.com", false},
        {"a\u00A0b.com", false},           // a no-break space is white space
        {"a\u2003b.com", false},
        {"  ab.cd\u00A0", true},           // trimmed first
        {"me@example.org", true},
        {"me@example", false},
        {"b\u00FCcher.de", false},         // word characters are ASCII
        {"1abc:x", false},                // a scheme starts with a letter
        {"", false},
        {"\u00A0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageMarkdown::looksLikeLink(QString::fromUtf8(c.text)), c.link)
            << QString::fromUtf8(c.text).toStdString();
}

} // namespace
