/*
 * Renders markdown strings to a MessageSpan through MessageMarkdown::toTextSpan and checks the
 * QTextDocument that comes back: run formats, block margins, tables for lists and boxes, link
 * anchors, and the limits on huge or deeply nested input. The helpers in the unnamed namespace
 * flatten a document into fragments, tables, a frame depth or list markers, so tests find things
 * by exact text or by document order. The last test puts a span into a shown MessageTextView and
 * clicks its link, which ties the anchors to the callback given at rendering.
 */
#include "app/facetkit/markdown/markdown_style.h"
#include "app/facetkit/markdown/message_text_span.h"
#include "app/facetkit/markdown/message_text_view.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/theme.h"
#include "test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace facetkit;

namespace {

const QColor kText = QColor(0x20, 0x20, 0x20);
// Alpha 26 of 255 is about 10 %. Inline code outside a quote must have exactly this background;
// inside a quote it is derived from the quote's foreground.
const QColor kCodeBackground = QColor(0x20, 0x20, 0x20, 26);

// Fixes light brightness, one font and one text colour, so that expected sizes and colours can be
// written as constants. Without onTap the callback is empty, and links then come out as coloured
// text without anchors.
MessageSpan render(const QString &text, MessageLinkTap onTap = {})
{
    const MessageQuoteChrome quote = MessageMarkdown::quoteChromeForBubble(platform::ui::Brightness::light, kText);
    const TextStyle base{platform::ui::Theme::font(platform::ui::TextRole::bodyMedium), kText};
    return MessageMarkdown::toTextSpan(text, base, kCodeBackground, kText, quote.bar, quote.tint, quote.foreground,
                                       std::move(onTap));
}

// A run of equally formatted text, copied out together with its block. The QTextBlock is a handle
// into the document, so read it only while that document lives.
struct Fragment {
    QString text;
    QTextCharFormat format;
    QTextBlock block;
};

// The block list of a QTextDocument runs through table cells too, so text in lists, quotes and
// grids is found in document order without descending into frames.
std::vector<Fragment> fragments(const QTextDocument &document)
{
    std::vector<Fragment> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out.push_back({it.fragment().text(), it.fragment().charFormat(), block});
    }
    return out;
}

// Matches the whole text of a run, spaces included: the quote test has to ask for "quoted " with
// its trailing space. The first match wins. A miss records a failure and returns an empty
// Fragment, so the caller's later checks still run.
Fragment fragment(const MessageSpan &span, const QString &text)
{
    for (const Fragment &f : fragments(*span.document)) {
        if (f.text == text)
            return f;
    }
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}

// Walks the frames depth first: a table comes before the tables inside it, and siblings keep their
// document order. Tests index the result by position and depend on this.
std::vector<QTextTable *> tables(const QTextDocument &document)
{
    std::vector<QTextTable *> out;
    std::vector<QTextFrame *> stack{document.rootFrame()};
    while (!stack.empty()) {
        QTextFrame *frame = stack.back();
        stack.pop_back();
        if (auto *table = qobject_cast<QTextTable *>(frame))
            out.push_back(table);
        // Children are pushed last to first because the stack pops the newest: 1, 2, 3 go on as 3,
        // 2, 1 and come off as 1, 2, 3.
        const QList<QTextFrame *> children = frame->childFrames();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

// The root frame counts as 0, so a table directly in the text has depth 1 and a table in one of
// its cells depth 2. The explicit stack keeps the walk off the call stack, however deep the
// document is.
int frameDepth(const QTextDocument &document)
{
    int deepest = 0;
    std::vector<std::pair<QTextFrame *, int>> stack{{document.rootFrame(), 0}};
    while (!stack.empty()) {
        const auto [frame, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (QTextFrame *child : frame->childFrames())
            stack.push_back({child, depth + 1});
    }
    return deepest;
}

// Takes tables without a box kind as lists, one row per item with the marker in column 0. Markers
// are grouped by table, outer first: with two outer items and a list inside the first, both outer
// markers precede the inner one.
QStringList markers(const MessageSpan &span)
{
    QStringList out;
    for (QTextTable *table : tables(*span.document)) {
        if (MessageBoxKind(table->format().intProperty(boxKindProperty)) != MessageBoxKind::none)
            continue;
        for (int row = 0; row < table->rows(); ++row) {
            const QTextTableCell cell = table->cellAt(row, 0);
            out.append(QTextCursor(cell.firstCursorPosition()).block().text());
        }
    }
    return out;
}

} // namespace

TEST(MessageTextSpanTest, RunStylesAndBlocks)
{
    // Each styled word is a different text, since fragment() returns the first exact match. It
    // finds a word only if its delimiters are gone from the run.
    const MessageSpan span = render(QStringLiteral("**b** _i_ ++u++ ~~s~~ `c`\nnext\n\n# Big\n\n#### Small"));
    EXPECT_EQ(fragment(span, QStringLiteral("b")).format.fontWeight(), 700);
    EXPECT_TRUE(fragment(span, QStringLiteral("i")).format.fontItalic());
    EXPECT_TRUE(fragment(span, QStringLiteral("u")).format.fontUnderline());
    EXPECT_TRUE(fragment(span, QStringLiteral("s")).format.fontStrikeOut());
    const Fragment code = fragment(span, QStringLiteral("c"));
    EXPECT_EQ(code.format.background().color(), kCodeBackground);
    EXPECT_EQ(code.format.fontFamilies().toStringList(), QStringList{QStringLiteral("monospace")});
    EXPECT_FALSE(fragment(span, QStringLiteral(" ")).format.fontUnderline());

    // A line break inside a paragraph: 4 units; between blocks: 8.
    EXPECT_EQ(fragment(span, QStringLiteral("next")).block.blockFormat().topMargin(), 4);
    const Fragment big = fragment(span, QStringLiteral("Big"));
    EXPECT_EQ(big.block.blockFormat().topMargin(), 8);
    // The base size is 14, so a level-one heading has 14 * 1.3 = 18.2, rounded to 18. A level-four
    // heading keeps 14 and stands out by weight alone.
    EXPECT_EQ(big.format.intProperty(QTextFormat::FontPixelSize), qRound(14 * 1.3));
    EXPECT_EQ(big.format.fontWeight(), 700);
    const Fragment small = fragment(span, QStringLiteral("Small"));
    EXPECT_EQ(small.format.intProperty(QTextFormat::FontPixelSize), 14);
    EXPECT_EQ(small.format.fontWeight(), 700);
    // Gaps are top margins of the lower block, so the first block must have none.
    EXPECT_EQ(span.document->firstBlock().blockFormat().topMargin(), 0);

    // A null string gives an empty document, not a null pointer.
    EXPECT_TRUE(render(QString()).document->isEmpty());
}

TEST(MessageTextSpanTest, ListsMarkersAndTasks)
{
    const MessageSpan nested = render(QStringLiteral("- a\n  - b\n    - c\n      - d"));
    // The bullet goes by depth and the three shapes repeat, so the fourth level has the first one
    // again.
    EXPECT_EQ(markers(nested), (QStringList{"•", "◦", "▪", "•"}));

    const MessageSpan ordered = render(QStringLiteral("3. a\n1. b\n9. c"));
    // Only the first number of the source counts: 3, 1, 9 are shown as 3, 4, 5.
    EXPECT_EQ(markers(ordered), (QStringList{"3.", "4.", "5."}));
    const QTextTable *list = tables(*ordered.document).front();
    EXPECT_EQ(QTextCursor(list->cellAt(0, 0).firstCursorPosition()).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignTrailing);
    // The gap before the item text is part of the marker column's fixed width, so changing either
    // style value moves the text.
    EXPECT_EQ(list->format().columnWidthConstraints().front().rawValue(),
              defaultMessageMarkdownStyle().numberColumn + defaultMessageMarkdownStyle().markerGap);

    const MessageSpan tasks = render(QStringLiteral("- [x] done\n- [ ] open"));
    // A task leaves its marker cell empty; the box character is part of the item's own text.
    EXPECT_EQ(markers(tasks), (QStringList{"", ""}));
    EXPECT_TRUE(tasks.document->toPlainText().contains(QStringLiteral("☑ done")));
    EXPECT_TRUE(tasks.document->toPlainText().contains(QStringLiteral("☐ open")));
}

TEST(MessageTextSpanTest, QuoteCodeAndTableBoxes)
{
    // Same brightness and colour as in render(), so the chrome can be compared for equality.
    const MessageQuoteChrome chrome = MessageMarkdown::quoteChromeForBubble(platform::ui::Brightness::light, kText);
    const MessageSpan span = render(QStringLiteral("> quoted `q`\n\n```\nx < y\n```\n\n| a | b | c |\n|:---:|---:|---|\n| 1 | 2 |"));
    EXPECT_EQ(fragment(span, QStringLiteral("quoted ")).format.foreground().color(), chrome.foreground);
    QColor quoteCode = chrome.foreground;
    // Code in a quote has the quote's foreground as background, at 12 % of that colour's alpha.
    quoteCode.setAlphaF(quoteCode.alphaF() * 0.12f);
    EXPECT_EQ(fragment(span, QStringLiteral("q")).format.background().color(), quoteCode);

    const std::vector<QTextTable *> boxes = tables(*span.document);
    // Must stop the test on failure, because the boxes are indexed below. They come in source
    // order: quote, code, grid.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(MessageBoxKind(boxes[0]->format().intProperty(boxKindProperty)), MessageBoxKind::quote);
    EXPECT_EQ(boxes[0]->format().colorProperty(boxBarProperty), chrome.bar);
    EXPECT_EQ(MessageBoxKind(boxes[1]->format().intProperty(boxKindProperty)), MessageBoxKind::code);
    EXPECT_EQ(fragment(span, QStringLiteral("x < y")).format.fontFamilies().toStringList().front(),
              QStringLiteral("monospace"));
    QTextTable *grid = boxes[2];
    EXPECT_EQ(MessageBoxKind(grid->format().intProperty(boxKindProperty)), MessageBoxKind::grid);
    // The delimiter line is no row, which leaves the header and one body row. That body row has
    // two cells for three columns, so its third cell is added empty.
    ASSERT_EQ(grid->rows(), 2);
    ASSERT_EQ(grid->columns(), 3);
    auto alignment = [&](int row, int column) {
        return QTextCursor(grid->cellAt(row, column).firstCursorPosition()).blockFormat().alignment()
            & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0, 0), Qt::AlignHCenter);
    // Without AlignAbsolute, Qt would swap right and left in a right-to-left layout. The flag lies
    // inside the horizontal mask, so it survives the lambda above.
    EXPECT_EQ(alignment(1, 1), Qt::AlignRight | Qt::AlignAbsolute);
    EXPECT_EQ(alignment(1, 2), Qt::AlignLeading);
    EXPECT_EQ(fragment(span, QStringLiteral("a")).format.fontWeight(), 700);
    EXPECT_EQ(QTextCursor(grid->cellAt(1, 2).firstCursorPosition()).block().text(), QString());

    // Light and dark quote chrome.
    const MessageQuoteChrome dark = MessageMarkdown::quoteChromeForBubble(platform::ui::Brightness::dark, Qt::white);
    EXPECT_NEAR(dark.bar.alphaF(), 0.70, 0.01);
    EXPECT_NEAR(dark.tint.alphaF(), 0.16, 0.01);
    // Red goes 14 % of the way from white to 0xAB: 1 + (0.671 - 1) * 0.14 is about 0.954.
    EXPECT_NEAR(dark.foreground.redF(), 1 + (0xAB / 255.0 - 1) * 0.14, 0.01);
}

TEST(MessageTextSpanTest, LinksAreAnchorsOnlyWithACallback)
{
    // The label names another host than the target, so a mix-up of the two would show. The closing
    // full stop tests where a bare address ends.
    const QString text = QStringLiteral("[bank.example](https://evil.example) and www.x.example.");
    const MessageSpan plain = render(text);
    for (const Fragment &f : fragments(*plain.document))
        EXPECT_FALSE(f.format.isAnchor()) << f.text.toStdString();
    EXPECT_EQ(fragment(plain, QStringLiteral("bank.example")).format.foreground().color(),
              defaultMessageMarkdownStyle().link.color());
    EXPECT_TRUE(plain.links.empty());

    // An empty lambda is enough: having a callback at all is what turns links into anchors.
    const MessageSpan tappable = render(text, [](const MessageLink &) {});
    ASSERT_EQ(tappable.links.size(), 2u);
    EXPECT_EQ(tappable.links[0].label, QStringLiteral("bank.example"));
    EXPECT_EQ(tappable.links[0].target, QStringLiteral("https://evil.example"));
    EXPECT_EQ(tappable.links[1].target, QStringLiteral("https://www.x.example"));
    // The href is an index into span.links, not an address: "1" is the second link. The order of
    // links must therefore match the anchors in the document.
    EXPECT_EQ(fragment(tappable, QStringLiteral("www.x.example")).format.anchorHref(), QStringLiteral("1"));
    EXPECT_FALSE(fragment(tappable, QStringLiteral(".")).format.isAnchor());
}

TEST(MessageTextSpanTest, MarkupAndResourcesStayText)
{
    // Tags stay as typed, an image shrinks to its alt text, and entities become characters that
    // are not read as markup again: &lt;i&gt; shows as <i>. The callback is passed so that a link
    // could have been made.
    const MessageSpan span = render(QStringLiteral("<b>bold</b> <img src=file:///etc/passwd> ![alt](file:///x) &lt;i&gt;"),
                                    [](const MessageLink &) {});
    EXPECT_EQ(span.document->toPlainText(),
              QStringLiteral("<b>bold</b> <img src=file:///etc/passwd> alt <i>"));
    for (const Fragment &f : fragments(*span.document))
        EXPECT_FALSE(f.format.isImageFormat());
    EXPECT_TRUE(span.links.empty());
}

TEST(MessageTextSpanTest, HostileNestingStaysWithinTheLimits)
{
    const int cap = MarkdownLimits::maxBoxDepth;
    // The 16 spare characters leave room for the tails added below, such as the two of " x", so
    // these texts are not cut for length and the nesting limit is what gets tested.
    const qsizetype budget = MarkdownLimits::maxShownLength - 16;
    QString deepList;
    // Item i takes 2 * i + 4 characters with its line break, so n items take n * n + 3 * n, and
    // the depth grows only with the square root of the budget.
    for (int i = 0; deepList.size() + 2 * i + 5 < budget; ++i)
        deepList += QString(2 * i, QLatin1Char(' ')) + QStringLiteral("- a\n");
    const QString cases[] = {
        QString(budget, QLatin1Char('>')) + QStringLiteral(" x"),
        QStringLiteral("> - ").repeated(budget / 4) + QStringLiteral("x"),
        deepList,
        QStringLiteral("**_").repeated(budget / 6) + QStringLiteral("x") + QStringLiteral("_**").repeated(budget / 6),
    };
    for (const QString &text : cases) {
        const MessageSpan span = render(text);
        EXPECT_LE(frameDepth(*span.document), cap) << text.left(20).toStdString();
        // Levels past the cap may be flattened, but the content has to survive: x, or a in the
        // list case.
        EXPECT_TRUE(span.document->toPlainText().contains(QLatin1Char('x'))
                    || span.document->toPlainText().contains(QLatin1Char('a')));
    }

    // Beyond the size limit the text is plain, and only its start shows.
    const QString huge = QStringLiteral("> **a**\n").repeated(MarkdownLimits::maxSourceLength / 8 + 1);
    // One repeat is 8 characters, so maxSourceLength / 8 + 1 repeats are the fewest that exceed
    // the limit.
    const MessageSpan plain = render(huge);
    EXPECT_TRUE(tables(*plain.document).empty());
    const QString start = plain.document->toPlainText();
    EXPECT_TRUE(start.endsWith(QStringLiteral("> **a**") + QChar(0x2026)));
    // With the ellipsis taken off, the rest must be an exact prefix of the source, markers
    // included.
    EXPECT_TRUE(huge.startsWith(start.chopped(1)));

    // A table over the cell limit shows as its lines.
    const QString row = QStringLiteral("| 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 |\n");
    const QString big = QStringLiteral("| a | b | c | d | e | f | g | h | i | j |\n|---|---|---|---|---|---|---|---|---|---|\n")
        + row.repeated(MarkdownLimits::maxTableCells / 10);
    // The body rows fill the cell limit to within one row, and the ten header cells push the table
    // over it, however the division rounds.
    const MessageSpan lines = render(big);
    EXPECT_TRUE(tables(*lines.document).empty());
    EXPECT_TRUE(lines.document->toPlainText().startsWith(QStringLiteral("| a | b |")));

    // The budget holds for the whole message: a list past it is lines of text.
    const QString items = QStringLiteral("- item\n").repeated(MarkdownLimits::maxTableCells / 4);
    // An item is a row of two cells, marker and text, so each list takes up to half the cell
    // budget. Two lists become tables and the third is written as text with its bullets. The rules
    // between them keep the three lists from merging.
    const MessageSpan listed = render(items + QStringLiteral("\n---\n\n") + items + QStringLiteral("\n---\n\n") + items);
    EXPECT_EQ(tables(*listed.document).size(), 2u);
    EXPECT_TRUE(listed.document->toPlainText().endsWith(QStringLiteral("• item\n• item")));
}

// What a bubble shows of texts built to make layout slow: a bounded start,
// cut where a word ends when there is one, with an ellipsis.
TEST(MessageTextSpanTest, AHugeTextShowsABoundedStart)
{
    const QChar ellipsis(0x2026);
    // Two UTF-16 units in a QString, so 100'000 repeats are 200'000 units. The expected text
    // counts whole emoji, which also shows that no pair is split.
    const QString emoji = QStringLiteral("\U0001F600");
    QString words;
    while (words.size() < 1'000'000)
        words += QStringLiteral("meet me at the station ");
    // The long word and the run of delimiters expect WrapAnywhere; the other cases, even a link
    // ending in 300 equal letters, keep wrapping at word boundaries. The two cases with marks show
    // both sides of maxMarkRun: a long run is cut there, while eight marks and the text after them
    // stay.
    const struct {
        const char *name;
        QString text;
        QString shown; // the whole shown text, when it is given
        QTextOption::WrapMode wrap;
    } cases[] = {
        {"ordinary", QStringLiteral("see **you** at _nine_"), QStringLiteral("see you at nine"),
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"long link", QStringLiteral("at https://example.org/") + QString(300, QLatin1Char('a')), {},
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"words", words, {}, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"one word", QString(64 * 1024, QLatin1Char('x')), {}, QTextOption::WrapAnywhere},
        {"delimiters", QStringLiteral("**_[`").repeated(200'000), {}, QTextOption::WrapAnywhere},
        {"emoji", emoji.repeated(100'000), emoji.repeated(MarkdownLimits::maxShownEmoji) + ellipsis,
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"marks", QStringLiteral("a") + QString(500'000, QChar(0x0301)),
         QStringLiteral("a") + QString(text_rules::maxMarkRun, QChar(0x0301)) + ellipsis,
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"few marks", QStringLiteral("Z") + QString(8, QChar(0x0301)) + QStringLiteral("algo"),
         QStringLiteral("Z") + QString(8, QChar(0x0301)) + QStringLiteral("algo"),
         QTextOption::WrapAtWordBoundaryOrAnywhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MessageSpan span = render(c.text);
        const QString shown = span.document->toPlainText();
        // The one extra character is the ellipsis.
        EXPECT_LE(shown.size(), MarkdownLimits::maxShownLength + 1);
        EXPECT_EQ(span.document->defaultTextOption().wrapMode(), c.wrap);
        // Cases given as {} have a null string here and get the general checks below instead of an
        // exact text.
        if (!c.shown.isNull()) {
            EXPECT_EQ(shown, c.shown);
            continue;
        }
        if (c.text.size() <= MarkdownLimits::maxShownLength) {
            EXPECT_FALSE(shown.endsWith(ellipsis));
            continue;
        }
        ASSERT_TRUE(shown.endsWith(ellipsis));
        // A prefix of the source also means that the text was not parsed: the delimiters show as
        // typed.
        EXPECT_TRUE(c.text.startsWith(shown.chopped(1)));
    }
    // A huge table is never built: its start shows as lines of text.
    const MessageSpan table =
        render(QStringLiteral("|a|b|\n|---|---|\n") + QStringLiteral("|x|y|\n").repeated(50'000));
    EXPECT_TRUE(tables(*table.document).empty());
    EXPECT_LE(table.document->blockCount(), MarkdownLimits::maxShownLines + 1);
    EXPECT_TRUE(table.document->toPlainText().startsWith(QStringLiteral("|a|b|\n|---|---|\n|x|y|")));

    // A text of words is cut after a whole word.
    const QString start = render(words).document->toPlainText().chopped(1);
    // The length of the shown start is the index of the first source character left out. A space
    // there means that the last word is whole.
    EXPECT_EQ(words.at(start.size()), QLatin1Char(' '));

    // Past the budget of styled runs the rest reads plain, as one run.
    const MessageSpan runs = render(QStringLiteral("**a** ").repeated(MarkdownLimits::maxStyledRuns * 2));
    const std::vector<Fragment> pieces = fragments(*runs.document);
    EXPECT_EQ(pieces.front().format.fontWeight(), 700);
    EXPECT_NE(pieces.back().format.fontWeight(), 700);
    EXPECT_LE(pieces.size(), size_t(MarkdownLimits::maxStyledRuns) + 1);
}

TEST(MessageTextViewTest, ReadOnlyLinksThroughTheCallbackOnly)
{
    // Declared before the view because the callback holds a reference to it: the view and its span
    // are destroyed first.
    std::vector<MessageLink> tapped;
    MessageTextView view;
    view.setSpan(render(QStringLiteral("go [there](https://evil.example) now"),
                        [&](const MessageLink &link) { tapped.push_back(link); }));
    view.resize(300, view.heightForWidth(300));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_FALSE(view.openLinks());
    EXPECT_FALSE(view.openExternalLinks());
    // QTextBrowser would read a local file here, so even a direct request must come back invalid.
    EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd"))).isValid());
    EXPECT_GT(view.heightForWidth(300), 0);
    EXPECT_GT(view.heightForWidth(40), view.heightForWidth(300));

    QTextCursor cursor(view.document());
    // Two characters into the word, so that the click lands inside the link and not on its edge.
    cursor.setPosition(int(view.document()->toPlainText().indexOf(QLatin1String("there"))) + 2);
    const QPoint at = view.cursorRect(cursor).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0].label, QStringLiteral("there"));
    EXPECT_EQ(tapped[0].target, QStringLiteral("https://evil.example"));
    // The click must reach the callback alone. Following the link as QTextBrowser does would
    // replace the shown document.
    EXPECT_EQ(view.document()->toPlainText(), QStringLiteral("go there now"));
}
