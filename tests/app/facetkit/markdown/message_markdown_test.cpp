/*
 * Feeds literal inputs to the message markdown code and the helpers around it, and compares the
 * results with written-out expectations. Parsed trees are compared through outline(), which prints
 * them as short strings; the table tests use it as well, to hold the table codec and the parser to
 * the same idea of a table. Further tests cover automatic links, the decision on what a tapped
 * link may do, the reading and writing of tables, and the size of emoji-only messages. The tests
 * keep no state between them.
 */
#include "app/facetkit/jumbo_emoji.h"
#include "app/facetkit/markdown/markdown_table_codec.h"
#include "app/facetkit/markdown/message_link_policy.h"
#include "app/facetkit/markdown/message_markdown.h"

#include <gtest/gtest.h>

using namespace facetkit;

namespace {

// The tree in a compact form: tag(children) for elements, "text" for text.
QString outline(const MarkdownTree &tree, int index)
{
    // Nodes refer to each other by index into the tree, so the tree has to be passed along.
    // Attributes are not printed: a ticked and an open checkbox both read "input".
    const MarkdownNode &node = tree.at(index);
    // Text nodes end the recursion. Since this descends once per level, it suits only the shallow
    // trees of these tests and not the deeply nested ones.
    if (node.isText)
        return QLatin1Char('"') + node.text + QLatin1Char('"');
    QStringList children;
    for (int child : node.children)
        children.append(outline(tree, child));
    return node.tag + (children.isEmpty() ? QString() : QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')'));
}

QString outline(const QString &text)
{
    const std::optional<MarkdownTree> tree = MessageMarkdown::parse(text);
    if (!tree)
        return QStringLiteral("<none>");
    QStringList roots;
    for (int root : tree->roots)
        roots.append(outline(*tree, root));
    return roots.join(QLatin1Char(' '));
}

} // namespace

TEST(MessageMarkdownTest, DialectTrees)
{
    // Only a double plus underlines, and it must touch the text it encloses: "a ++ b ++ c" stays
    // as typed. Escaping one plus of the opening pair is enough to break it. A list marker with
    // nothing after it stays plain text, also inside a quote, and four leading spaces make code
    // where three still make a list. HTML tags are kept as visible text, and entities are decoded
    // once, so "&amp;lt;" shows as "&lt;".
    const struct {
        const char *source;
        const char *tree;
    } cases[] = {
        {"a ++u++ b", "p(\"a \" u(\"u\") \" b\")"},
        {"a +u+ b", "p(\"a +u+ b\")"},
        {"a \\+\\+u\\+\\+ b", "p(\"a ++u++ b\")"},
        {"\\++u++", "p(\"++u++\")"},
        {"in++side++word", "p(\"in\" u(\"side\") \"word\")"},
        {"++a **b** c++", "p(u(\"a \" strong(\"b\") \" c\"))"},
        {"a ++ b ++ c", "p(\"a ++ b ++ c\")"},
        {"`++x++`", "p(code(\"++x++\"))"},
        {"-", "p(\"-\")"},
        {"1.", "p(\"1.\")"},
        {"  *  ", "p(\"*\")"},
        {"> -", "blockquote(p(\"-\"))"},
        {"```\n-\n```", "pre(code(\"-\n\"))"},
        {"- a", "ul(li(\"a\"))"},
        {"   - a", "ul(li(\"a\"))"},
        {"    - a", "pre(code(\"- a\n\"))"},
        {"x - a", "p(\"x - a\")"},
        {"3. a\n9. b", "ol(li(\"a\") li(\"b\"))"},
        {"- [x] done\n- [ ] open", "ul(li(input \"done\") li(input \"open\"))"},
        {"&amp;lt; &copy; &#39;", "p(\"&lt; &copy; '\")"},
        {"<b>bold</b>", "p(\"<b>bold</b>\")"},
        {"![alt **x**](file:///etc/passwd)", "p(img)"},
        {"a\nb", "p(\"a\nb\")"},
        {"~~gone~~ ~one~", "p(del(\"gone\") \" \" del(\"one\"))"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outline(QString::fromUtf8(c.source)), QString::fromUtf8(c.tree)) << c.source;

    const std::optional<MarkdownTree> tree = MessageMarkdown::parse(QStringLiteral("![alt **x**](file:///etc/passwd)"));
    ASSERT_TRUE(tree);
    // The first root is the paragraph and its first child the image.
    const MarkdownNode &img = tree->at(tree->at(tree->roots[0]).children[0]);
    EXPECT_EQ(img.attribute(QStringLiteral("alt")), QStringLiteral("alt x"));
    // The image keeps its alternative text, flattened from the bold markup, but no source, so the
    // tree holds no path that could be loaded.
    EXPECT_FALSE(img.hasAttribute(QStringLiteral("src")));

    // One character above the limit is enough to get no tree.
    EXPECT_EQ(outline(QString(MarkdownLimits::maxSourceLength + 1, QLatin1Char('a'))), QStringLiteral("<none>"));
}

// Code that recursed once per level could run out of stack on these texts, so depth() and strip()
// are called on the trees too.
TEST(MessageMarkdownTest, HostileNestingParsesWithoutRecursion)
{
    // The quote text is exactly as long as the limit: its length minus 2, plus the two characters
    // of " x". The emphasis text has 32000 + 1 + 32000 = 64001 characters, so it would stop
    // parsing if the limit were set below that.
    for (const QString &text : {QString(MarkdownLimits::maxSourceLength - 2, QLatin1Char('>')) + QStringLiteral(" x"),
                                QStringLiteral("*_").repeated(16000) + QLatin1Char('x') + QStringLiteral("_*").repeated(16000),
                                QStringLiteral("[").repeated(30000) + QStringLiteral("](x)")}) {
        const std::optional<MarkdownTree> tree = MessageMarkdown::parse(text);
        ASSERT_TRUE(tree);
        EXPECT_GT(tree->depth(), 0);
        EXPECT_FALSE(MessageMarkdown::strip(text).isEmpty());
    }
}

TEST(MessageMarkdownTest, TextRules)
{
    // Blocks are joined with a single blank, whereas a line break inside a paragraph, as in
    // "one\ntwo" below, is kept.
    EXPECT_EQ(MessageMarkdown::strip(QStringLiteral("# Title\n\nSome **bold** and a [link](https://x.example).")),
              QStringLiteral("Title Some bold and a link."));
    EXPECT_EQ(MessageMarkdown::strip(QStringLiteral("one\ntwo")), QStringLiteral("one\ntwo"));
    // The checkbox leaves no text behind, and neither does the table's separator line.
    EXPECT_EQ(MessageMarkdown::strip(QStringLiteral("- [x] a\n- b\n\n| h | i |\n|---|---|\n| 1 | 2 |")),
              QStringLiteral("a b h i 1 2"));
    EXPECT_EQ(MessageMarkdown::strip(QStringLiteral("![the alt](x) `c`")), QStringLiteral("the alt c"));
    EXPECT_EQ(MessageMarkdown::strip(QString()), QString());

    // Decoding is a single pass: the "&lt;" that comes out of "&amp;lt;" is not decoded again.
    EXPECT_EQ(MessageMarkdown::unescapeHtml(QStringLiteral("&amp;lt;")), QStringLiteral("&lt;"));
    // "&copy;" is left as it is here, although parse() decodes it in the tree cases above.
    EXPECT_EQ(MessageMarkdown::unescapeHtml(QStringLiteral("&lt;&gt;&quot;&#39;&apos;&amp;&copy;")),
              QStringLiteral("<>\"''&&copy;"));

    // The limits match the parsed trees: up to three leading spaces for a list and some text after
    // its marker. A table needs a pipe, at least two columns, and three dashes in each separator
    // cell, so "|--|--|" does not count.
    const struct {
        const char *text;
        bool list, table;
    } cases[] = {
        {"- item", true, false},
        {"   - item", true, false},
        {"    - item", false, false},
        {"a - b", false, false},
        {"12) x", true, false},
        {"-", false, false},
        {"| a | b |\n|---|---|", false, true},
        {"a | b\n:---: | ---:", false, true},
        {"| a |\n|---|", false, false},
        {"| a | b |\n|--|--|", false, false},
        {"a b\n--- ---", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MessageMarkdown::containsList(QString::fromUtf8(c.text)), c.list) << c.text;
        EXPECT_EQ(MessageMarkdown::containsTable(QString::fromUtf8(c.text)), c.table) << c.text;
    }
}

TEST(MessageMarkdownTest, AutoLinksAndHrefs)
{
    // Prints links as [text->target] and joins all segments with a bar, so a missing or misplaced
    // piece of the source shows up in the comparison.
    auto links = [](const QString &text) {
        QStringList out;
        for (const AutoLinkSegment &s : MessageMarkdown::autoLinkSegments(text))
            out.append(s.isLink ? QLatin1Char('[') + text.mid(s.start, s.length) + QStringLiteral("->") + s.target
                                      + QLatin1Char(']')
                                : text.mid(s.start, s.length));
        return out.join(QLatin1Char('|'));
    };
    // Closing punctuation is cut off repeatedly: ".)." is three characters, and all of them stay
    // outside the link.
    EXPECT_EQ(links(QStringLiteral("see https://x.example/a.).")),
              QStringLiteral("see |[https://x.example/a->https://x.example/a]|.)."));
    EXPECT_EQ(links(QStringLiteral("www.x.example, ok")),
              QStringLiteral("[www.x.example->https://www.x.example]|, ok"));
    EXPECT_EQ(links(QStringLiteral("mail ann@x.example!")),
              QStringLiteral("mail |[ann@x.example->mailto:ann@x.example]|!"));
    // A bare domain is not linked in running text, though normalizeHref() below does add a scheme
    // to one.
    EXPECT_EQ(links(QStringLiteral("x.example stays")), QStringLiteral("x.example stays"));
    EXPECT_EQ(links(QStringLiteral("https://x.example\u00A0after")),
              QStringLiteral("[https://x.example->https://x.example]|\u00A0after"));
    EXPECT_EQ(links(QStringLiteral("HTTPS://X.example")), QStringLiteral("[HTTPS://X.example->HTTPS://X.example]"));
    // A phone link may contain blanks and brackets, unlike a web address, but still gives up the
    // final full stop.
    EXPECT_EQ(links(QStringLiteral("call tel:+1 (555) 12.")),
              QStringLiteral("call |[tel:+1 (555) 12->tel:+1 (555) 12]|."));
    // "\w" is ASCII as in ECMAScript: no address starts at a non-ASCII letter.
    EXPECT_EQ(links(QStringLiteral("é@x.example")), QStringLiteral("é@x.example"));

    // Normalizing trims and completes an address but does not judge it: "javascript:alert(1)"
    // comes back unchanged, and refusing it is left to linkTapDecision(). Text that fits no known
    // form is returned as it is.
    const struct {
        const char *raw, *normalized;
    } hrefs[] = {
        {"  ", ""},
        {" https://x.example ", "https://x.example"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"www.x.example", "https://www.x.example"},
        {"ann@x.example", "mailto:ann@x.example"},
        {"x.example/path?q#f", "https://x.example/path?q#f"},
        {"just words", "just words"},
        {"/relative", "/relative"},
    };
    for (const auto &h : hrefs)
        EXPECT_EQ(MessageMarkdown::normalizeHref(QString::fromUtf8(h.raw)), QString::fromUtf8(h.normalized)) << h.raw;
}

// A tap has four outcomes: refuse, open, openAddress and confirm. The label matters because a link
// whose text names something other than its target must ask first.
TEST(MessageLinkPolicyTest, OnlyWebMailAndAddressLinksAct)
{
    const QString address = QStringLiteral("cv1yfyjs50c4ghmj09l4ze2efm4t4583hmzmwzv8r6zugee06txqpasrqe94j");
    using A = MessageLinkAction;
    const struct {
        QString label, target;
        A action;
    } cases[] = {
        {{}, QStringLiteral(" JavaScript:alert(1)"), A::refuse},
        {{}, QStringLiteral("file:///etc/passwd"), A::refuse},
        {{}, QStringLiteral("data:text/html,<b>x</b>"), A::refuse},
        {{}, QStringLiteral("smb://host/share"), A::refuse},
        {{}, QStringLiteral("CVSHARE:abc"), A::refuse},
        {{}, QStringLiteral("cv://ipc?x=1"), A::refuse},
        {{}, QStringLiteral("cv:") + address, A::openAddress},
        {QStringLiteral("Ann"), QStringLiteral("CV:") + address + QStringLiteral("?name=Ann"), A::openAddress},
        {{}, QStringLiteral("cv:notanaddress"), A::refuse},
        {{}, QStringLiteral("tel:+15551234"), A::refuse},
        {{}, QStringLiteral("no scheme"), A::refuse},
        {{}, QStringLiteral("x.example"), A::refuse},
        {{}, QStringLiteral("https://"), A::refuse},
        {{}, QStringLiteral("https://x.example/a b"), A::refuse},
        {QStringLiteral("https://x.example/p"), QStringLiteral("https://x.example/p"), A::open},
        {QStringLiteral("HTTPS://X.EXAMPLE/p"), QStringLiteral("https://x.example/p"), A::open},
        {QStringLiteral("www.x.example"), QStringLiteral("https://www.x.example"), A::open},
        {QStringLiteral(" ann@x.example "), QStringLiteral("mailto:ann@x.example"), A::open},
        {{}, QStringLiteral(" Https://x.example "), A::open},
        {QStringLiteral("https://bank.example"), QStringLiteral("https://evil.example"), A::confirm},
        {QStringLiteral("click here"), QStringLiteral("https://x.example"), A::confirm},
        {QStringLiteral("mail me"), QStringLiteral("mailto:ann@x.example"), A::confirm},
        // A host outside plain ASCII asks even when the link shows itself:
        // "а" is Cyrillic.
        {QStringLiteral("https://\u0430pple.com"), QStringLiteral("https://\u0430pple.com"), A::confirm},
        {{}, QStringLiteral("https://\u0430pple.com"), A::confirm},
        {{}, QStringLiteral("https://xn--pple-43d.com"), A::confirm},
        {{}, QStringLiteral("https://b\u00FCcher.de/"), A::confirm},
        {QStringLiteral("ann@b\u00FCcher.de"), QStringLiteral("mailto:ann@b\u00FCcher.de"), A::confirm},
    };
    for (const auto &c : cases) {
        const MessageLinkDecision decision = linkTapDecision(c.label, c.target);
        EXPECT_EQ(int(decision.action), int(c.action)) << c.label.toStdString() << " / " << c.target.toStdString();
        // The address comes back bare, without the scheme in front or the "?name=" part behind it.
        if (decision.action == A::openAddress) {
            EXPECT_EQ(decision.address, address);
        }
    }

    // The label names one host and the target another; url and shownTarget must both follow the
    // target.
    const MessageLinkDecision deceptive = linkTapDecision(QStringLiteral("https://bank.example"),
                                                          QStringLiteral("https://evil.example/login"));
    EXPECT_EQ(deceptive.url, QUrl(QStringLiteral("https://evil.example/login")));
    EXPECT_EQ(deceptive.shownTarget, QStringLiteral("https://evil.example/login"));

    // The Cyrillic letter looks like a Latin "a", so the readable form alone would not reveal the
    // difference. The ASCII form beside it does.
    const MessageLinkDecision lookalike = linkTapDecision({}, QStringLiteral("https://\u0430pple.com"));
    EXPECT_EQ(lookalike.shownTarget, QStringLiteral("https://\u0430pple.com"));
    EXPECT_EQ(lookalike.asciiTarget, QStringLiteral("https://xn--pple-43d.com"));

    const MessageLinkDecision idn = linkTapDecision({}, QStringLiteral("https://b\u00FCcher.de/"));
    EXPECT_EQ(idn.shownTarget, QStringLiteral("https://b\u00FCcher.de/"));
    EXPECT_EQ(idn.asciiTarget, QStringLiteral("https://xn--bcher-kva.de/"));

    // The shown target is the whole link that opens.
    const MessageLinkDecision userInfo =
        linkTapDecision(QStringLiteral("bank"), QStringLiteral("https://bank.example:pw@evil.example/"));
    // The real host is the part after the "@". What stands before it is a user name and password,
    // and hiding any of that would misstate the link.
    EXPECT_EQ(userInfo.shownTarget, QStringLiteral("https://bank.example:pw@evil.example/"));
    // In a mailto link the domain sits in the URL's path and not in its host, so it needs a
    // conversion of its own.
    const MessageLinkDecision mailIdn = linkTapDecision(QStringLiteral("mail"), QStringLiteral("mailto:ann@b\u00FCcher.de"));
    EXPECT_EQ(mailIdn.shownTarget, QStringLiteral("mailto:ann@b\u00FCcher.de"));
    EXPECT_EQ(mailIdn.asciiTarget, QStringLiteral("mailto:ann@xn--bcher-kva.de"));

    // Outside the top-level domains Qt decodes itself, both forms still show,
    // whichever form the link was written in.
    const struct {
        // An empty ascii means that there is no second form to show, as for the plain host in the
        // last case. In the third case the user name keeps its "xn--" spelling, since only the
        // host is converted, while port, query and fragment pass through.
        QString target, shown, ascii;
    } outside[] = {
        {QStringLiteral("https://xn--bcher-kva.example/x"), QStringLiteral("https://b\u00FCcher.example/x"),
         QStringLiteral("https://xn--bcher-kva.example/x")},
        {QStringLiteral("https://b\u00FCcher.example/x"), QStringLiteral("https://b\u00FCcher.example/x"),
         QStringLiteral("https://xn--bcher-kva.example/x")},
        {QStringLiteral("https://xn--bcher-kva.example:pw@xn--bcher-kva.example:8080/?q#f"),
         QStringLiteral("https://xn--bcher-kva.example:pw@b\u00FCcher.example:8080/?q#f"),
         QStringLiteral("https://xn--bcher-kva.example:pw@xn--bcher-kva.example:8080/?q#f")},
        {QStringLiteral("mailto:ann@xn--bcher-kva.example"), QStringLiteral("mailto:ann@b\u00FCcher.example"),
         QStringLiteral("mailto:ann@xn--bcher-kva.example")},
        {QStringLiteral("https://plain.example/"), QStringLiteral("https://plain.example/"), QString()},
    };
    for (const auto &c : outside) {
        const MessageLinkDecision d = linkTapDecision(QStringLiteral("link"), c.target);
        EXPECT_EQ(d.shownTarget, c.shown) << c.target.toStdString();
        EXPECT_EQ(d.asciiTarget, c.ascii) << c.target.toStdString();
    }
}

TEST(MarkdownTableCodecTest, Parse)
{
    using Rows = QList<QStringList>;
    // The first row fixes the width: the surplus "3" is dropped and the short row "x" is filled up
    // with an empty cell. A separator is skipped only as the second line; a further one is data. A
    // backslash escapes just a pipe, so "c\d" keeps its backslash, and an escaped pipe at the end
    // of a row belongs to the cell.
    const struct {
        const char *text;
        Rows rows;
    } cases[] = {
        {"| a | b |\n|---|---|\n| 1 | 2 | 3 |\n| x |", {{"a", "b"}, {"1", "2"}, {"x", ""}}},
        {"\n\n  \na | b\n---|---\n1|2", {{"a", "b"}, {"1", "2"}}},
        {"a|b\n---|---\n---|---", {{"a", "b"}, {"---", "---"}}},
        {"| a\\|b | c\\d |", {{"a|b", "c\\d"}}},
        {"a | b \\|", {{"a", "b |"}}},
        {"| a | b |\n| c | d |", {{"a", "b"}, {"c", "d"}}},
        {" \n\t", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownTableCodec::parse(QString::fromUtf8(c.text)), c.rows) << c.text;
    // Splitting an empty row yields one empty cell, not an empty list.
    EXPECT_EQ(MarkdownTableCodec::splitRow(QString()), QStringList{QString()});
}

TEST(MarkdownTableCodecTest, SerializeReadsBack)
{
    // The first row becomes the header, and the separator line is written right after it. The pipe
    // inside a cell is escaped so that it cannot end the cell.
    EXPECT_EQ(MarkdownTableCodec::serialize({{"Name", "Qty"}, {"a|b", ""}}),
              QStringLiteral("| Name | Qty |\n| --- | --- |\n| a\\|b |  |"));
    EXPECT_EQ(MarkdownTableCodec::serialize({{"x\ny", "  z  "}}), QStringLiteral("| x y | z |\n| --- | --- |"));
    // Here the widest row sets the width, so the header gains an empty cell. parse() goes by the
    // first row instead and would drop "c".
    EXPECT_EQ(MarkdownTableCodec::serialize({{"a"}, {"b", "c"}}), QStringLiteral("| a |  |\n| --- | --- |\n| b | c |"));
    EXPECT_EQ(MarkdownTableCodec::serialize({}), QString());
    // Rows without cells count as no table, just like no rows.
    EXPECT_EQ(MarkdownTableCodec::serialize({{}, {}}), QString());

    // A one-column table is written, but its separator needs two columns to
    // count, so it reads back as a plain row and is no table to edit.
    const QString single = MarkdownTableCodec::serialize({{"only"}, {"row"}});
    EXPECT_EQ(single, QStringLiteral("| only |\n| --- |\n| row |"));
    EXPECT_EQ(MarkdownTableCodec::parse(single), (QList<QStringList>{{"only"}, {"---"}, {"row"}}));
    EXPECT_FALSE(MarkdownTableCodec::tableRangeAt(single, 0));

    // Cells that tend to break the format: pipes, line breaks, outer blanks, and a backslash at
    // the very end, which must not turn the following delimiter into an escaped pipe.
    const QStringList awkward{"a|b", "back\\slash", "line\nbreak", "  blanks  ", "", "\\", "|", "end\\"};
    // Starts at two columns because, as shown above, a single column does not read back as a
    // table.
    for (int columns = 2; columns <= 8; ++columns) {
        QList<QStringList> rows;
        for (int r = 0; r < 3; ++r) {
            // Walking on through the eight samples moves them to other columns as the width
            // changes. At width 3 the nine cells already use every sample.
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row.append(awkward[(r * columns + c) % awkward.size()]);
            rows.append(row);
        }
        // What may be lost on the way is limited to this: a line break becomes a blank and outer
        // blanks go. Everything else must come back exactly.
        QList<QStringList> expected = rows;
        for (QStringList &row : expected) {
            for (QString &cell : row)
                cell = cell.replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
        }
        EXPECT_EQ(MarkdownTableCodec::parse(MarkdownTableCodec::serialize(rows)), expected) << columns;
    }
}

TEST(MarkdownTableCodecTest, TableRangeAtCaret)
{
    const QString table = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |");
    const QString text = QStringLiteral("before\n") + table + QStringLiteral("\nafter");
    // "before\n" is 7 characters long, so the table starts at offset 7. The end is exclusive.
    const TextRange whole{7, 7 + table.size()};
    const qsizetype separator = text.indexOf(QLatin1String("|---"));
    // A caret anywhere in the table gives the whole table, both ends included, and a caret outside
    // the text is moved to its nearest end. With a line break after the table, a caret on the
    // empty line below is already outside. Rows without a separator line are no table.
    const struct {
        QString text;
        qsizetype caret;
        std::optional<TextRange> range;
    } cases[] = {
        {text, separator + 2, whole},
        {text, 7, whole},
        {text, 7 + table.size(), whole},
        {text, 3, std::nullopt},
        {text, text.size(), std::nullopt},
        {table, 0, TextRange{0, table.size()}},
        {table, table.size(), TextRange{0, table.size()}},
        {table, 999, TextRange{0, table.size()}},
        {table, -5, TextRange{0, table.size()}},
        {table + QLatin1Char('\n'), table.size() + 1, std::nullopt},
        {QStringLiteral("a | b\nc | d"), 2, std::nullopt},
        {QStringLiteral("a | b"), 2, std::nullopt},
        {QString(), 0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownTableCodec::tableRangeAt(c.text, c.caret), c.range) << c.text.toStdString() << " @" << c.caret;
}

// What the composer offers to edit as a table is drawn as one, and what it
// does not is not: a table right under a line of text included.
TEST(MarkdownTableCodecTest, TheComposerAndTheBubbleAgreeOnWhatIsATable)
{
    const QString table = QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 2 |");
    // In the "x | y" case the extra row makes the separator the third line of the block instead of
    // the second, so neither side sees a table. A plain line above, with no pipe in it, does not
    // get in the way.
    const struct {
        QString text;
        bool table;
    } cases[] = {
        {QStringLiteral("Look:\n") + table, true},
        {QStringLiteral("Look:\n\n") + table, true},
        {QStringLiteral("# Title\n") + table, true},
        {QStringLiteral("> quoted\n") + table, true},
        {QStringLiteral("- item\n") + table, true},
        {table + QStringLiteral("\nafter"), true},
        {QStringLiteral("x | y\n") + table, false},
        {QStringLiteral("Look:\n| a | b |\n| -- | -- |"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The caret is put on the header row, which is where the table itself begins in all these
        // texts.
        const qsizetype caret = c.text.indexOf(QLatin1String("| a"));
        EXPECT_EQ(MarkdownTableCodec::tableRangeAt(c.text, caret).has_value(), c.table);
        EXPECT_EQ(outline(c.text).contains(QLatin1String("table(")), c.table) << outline(c.text).toStdString();
    }
    // The text above the table stays as it was; fenced code is left alone.
    EXPECT_TRUE(outline(QStringLiteral("Look:\n") + table).startsWith(QStringLiteral("p(\"Look:\")")));
    const QString fenced = QStringLiteral("```\nLook:\n") + table + QStringLiteral("\n```");
    EXPECT_EQ(outline(fenced), QStringLiteral("pre(code(\"Look:\n") + table + QStringLiteral("\n\"))"));
}

TEST(JumboEmojiTest, CountsGraphemeClusters)
{
    const struct {
        QString text;
        bool jumbo;
        qreal size;
    } cases[] = {
        {QStringLiteral("\U0001F600"), true, 56},
        {QStringLiteral("\u2764\uFE0F"), true, 56},
        {QStringLiteral("\U0001F1E9\U0001F1EA"), true, 56},
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), true, 56},
        {QStringLiteral("\U0001F44D\U0001F3FD"), true, 56},
        {QStringLiteral("\U0001F600\U0001F601"), true, 44},
        {QStringLiteral("\U0001F600 \U0001F601"), true, 36},
        {QStringLiteral("\U0001F600\U0001F601\U0001F602"), true, 36},
        {QStringLiteral("\U0001F600\U0001F601\U0001F602\U0001F603"), false, 36},
        {QStringLiteral(" \n\U0001F600\n "), true, 56},
        {QStringLiteral("1\uFE0F\u20E3"), false, 56},
        {QStringLiteral("\u00A9"), false, 56},
        {QStringLiteral("\u00AE"), false, 56},
        {QStringLiteral("\U0001F600a"), false, 44},
        {QStringLiteral("\uFE0F\u200D"), false, 56},
        {QString(QChar(0xD83D)), false, 56},
        {QString(QChar(0xD83D)) + QStringLiteral("\U0001F600"), false, 44},
        {QStringLiteral("   "), false, 56},
        {QString(), false, 56},
        {QStringLiteral("\u0645\u0631\u062D\u0628\u0627"), false, 36},
        {QStringLiteral("\U0001F600\u00E9"), false, 44},
        {QStringLiteral("\u2003\U0001F600\u2003"), true, 56},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isJumboEmojiText(c.text), c.jumbo) << c.text.toStdString();
        // The size follows the cluster count alone and is returned for ordinary text too: "😀a"
        // gives 44. It therefore says nothing about whether the text is jumbo.
        EXPECT_EQ(jumboEmojiFontSize(c.text), c.size) << c.text.toStdString();
    }
}
