/*
 * Reads message text as Markdown into a tree of nodes held in one vector and linked by index, and
 * answers smaller questions about raw text with patterns. For a parse, the source is first
 * adjusted as text, then md4c reports blocks, spans and text through callbacks that fill a
 * builder, and last a pass over the finished tree pairs "++" runs into underlines, using the
 * escape positions the builder noted. Plain-text extraction runs on that tree, while the
 * shortening of long messages, the list and table checks and the link finding work on the text
 * directly. One definition of white space serves the patterns and the character tests alike.
 */
#include "app/facetkit/markdown/message_markdown.h"

#include <QRegularExpression>

#include <md4c.h>

#include <algorithm>
#include <new>

namespace facetkit {

namespace text_rules {

// The members of a character class without its brackets, for use inside "[...]". It lists the same
// characters as isRegexSpace below; a change to one has to be made in the other, or patterns and
// character tests would disagree.
const char *const regexSpaceClass =
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

bool isRegexSpace(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case u'\t': case u'\n': case 0x0B: case u'\f': case u'\r': case u' ':
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        // The run of typographic spaces from U+2000 to U+200A. The next-line character U+0085 is
        // not in the set, which is why looksLikeLink tests for it separately.
        return u >= 0x2000 && u <= 0x200A;
    }
}

namespace {

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Judged by code range, not by how a font draws the character, so plain symbols within the ranges,
// such as the check mark U+2713, count as well.
bool isColourEmoji(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF);
}

// `i` must lie inside the text. A surrogate without its partner is returned as its own value,
// below 0x10000, so callers that derive the width from the result step over it as one unit.
char32_t codePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

} // namespace

// Length in UTF-16 units of the longest prefix that keeps within both limits. It moves by whole
// code points, so a surrogate pair is not split: with maxUnits 3, "ab" followed by a two-unit
// emoji gives 2.
qsizetype affordableLength(QStringView text, qsizetype maxUnits, int maxEmoji)
{
    int emoji = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = codePointAt(text, i);
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (i + width > maxUnits)
            break;
        // maxEmoji itself is still allowed; the first emoji beyond it stops the loop before `i`
        // moves, and so stays out of the prefix.
        if (isColourEmoji(c) && ++emoji > maxEmoji)
            break;
        i += width;
    }
    return i;
}

QString withBoundedMarkRuns(const QString &text)
{
    // Most texts have no long run: they are handed back as they are.
    int run = 0;
    bool longRun = false;
    for (qsizetype i = 0; i < text.size() && !longRun; ++i) {
        run = isMark(text[i].unicode()) ? run + 1 : 0;
        longRun = run > maxMarkRun;
    }
    if (!longRun)
        return text;
    QString out;
    out.reserve(text.size());
    // The scan above stopped with the count over the limit. Without this reset, marks at the very
    // start of the text would be dropped as if they continued that run.
    run = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = codePointAt(text, i);
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        run = isMark(c) ? run + 1 : 0;
        // The count keeps growing while marks are dropped, and the next character that is no mark
        // resets it. Were the limit 3, a letter with five marks would keep the first three.
        if (run <= maxMarkRun)
            out += QStringView(text).mid(i, width);
        i += width;
    }
    return out;
}

} // namespace text_rules

namespace {

// Pattern text written with "\s" and "\S" as ECMAScript means them.
QString ecmaPattern(QString pattern)
{
    const QString space = QString::fromLatin1(text_rules::regexSpaceClass);
    // "\s" turns into bare class members, so patterns may write it only inside square brackets;
    // "\S" brings its own brackets and belongs outside them.
    pattern.replace(QLatin1String("[^\\s"), QStringLiteral("[^") + space);
    pattern.replace(QLatin1String("\\S"), QStringLiteral("[^") + space + QLatin1Char(']'));
    pattern.replace(QLatin1String("\\s"), space);
    return pattern;
}

// Patterns are read as Latin-1, so other characters have to be written as "\x{...}". Unicode
// properties are not switched on here, which leaves "\w" and "\d" matching ASCII only; a caller's
// options can change that.
QRegularExpression compiled(const char *pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression re(ecmaPattern(QString::fromLatin1(pattern)), options);
    re.optimize();
    return re;
}

// Matches at the start of any line. A marker needs a blank and then visible text: "- a" and "12)
// a" are items, while "-a", a lone "-" and a number of ten digits are not.
const QRegularExpression &listItemPattern()
{
    static const QRegularExpression re =
        compiled("^[ \\t]{0,3}(?:[-*+]|\\d{1,9}[.)])[ \\t]+\\S", QRegularExpression::MultilineOption);
    return re;
}

// The repeated group asks for at least two columns with three or more dashes each: "--- | ---" and
// "|:---|---:|" match, "|---|" does not. The outer pipes are optional.
const QRegularExpression &tableSeparatorPattern()
{
    static const QRegularExpression re = compiled(
        "^[ \\t]*\\|?[ \\t]*:?-{3,}:?[ \\t]*(?:\\|[ \\t]*:?-{3,}:?[ \\t]*)+\\|?[ \\t]*$",
        QRegularExpression::MultilineOption);
    return re;
}

// Made for one line without its break: it is not multiline, and "\z" allows nothing after the
// marker but blanks and tabs.
const QRegularExpression &loneMarkerPattern()
{
    static const QRegularExpression re = compiled("^[ ]{0,3}(?:\\d{1,9}[.)]|[*+-])[ \\t]*\\z");
    return re;
}

// Web targets stop at white space, angle brackets and closing brackets, so a target written in
// parentheses leaves the closing one outside. Sentence punctuation can still be caught at the end;
// autoLinkSegments trims it. A mail address needs a dot in its domain.
const QRegularExpression &autoLinkPattern()
{
    static const QRegularExpression re = compiled(
        "((?:https?|ftp)://[^\\s<>\\]\\)\\}]+|www\\.[^\\s<>\\]\\)\\}]+|mailto:[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+"
        "|tel:\\+?[\\d\\s().\\-]+|[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+)",
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &schemePattern()
{
    static const QRegularExpression re = compiled("^[a-zA-Z][a-zA-Z0-9+\\-.]*:");
    return re;
}

// "\z" is used because "$" would also match before a final line break.
const QRegularExpression &emailPattern()
{
    static const QRegularExpression re = compiled("^[\\w.+\\-]+@[\\w-]+(?:\\.[\\w-]+)+\\z");
    return re;
}

const QRegularExpression &dottedNamePattern()
{
    // "." as ECMAScript reads it: anything but a line terminator.
    static const QRegularExpression re = compiled("^[\\w-]+(?:\\.[\\w-]+)+(?:[/?#][^\\n\\r\\x{2028}\\x{2029}]*)?\\z");
    return re;
}

// ---- lone list markers --------------------------------------------------

// A line that is nothing but a list marker reads as that character, not as
// an empty list item: the marker is escaped before the parser sees it. Code
// fences are followed so that code keeps its text, and quote markers are
// looked through so the rule holds inside quotes too.
QString escapeLoneMarkers(const QString &text)
{
    // Each form of lone marker ends in one of these five characters, so a text without them needs
    // no line-by-line walk.
    if (!text.contains(QLatin1Char('-')) && !text.contains(QLatin1Char('*')) && !text.contains(QLatin1Char('+'))
        && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(')')))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    // Meaningful only while fenceLength is above zero, that is, inside a fence.
    QChar fenceChar;
    qsizetype fenceLength = 0;
    qsizetype lineStart = 0;
    // "<=" lets the empty line after a final break be visited too; the loop then ends because
    // lineStart moves past the size. Breaks are copied only where the source has them, so none is
    // added at the end.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);

        // Quote markers: up to three blanks, ">", an optional blank; repeated.
        qsizetype body = 0;
        // Each round takes one quote level, and `body` ends up behind the last marker taken: 4 for
        // "> > -". Blanks not followed by ">" are left to the rest of the line, where they count
        // as indentation.
        for (;;) {
            qsizetype i = body;
            while (i < line.size() && i - body < 3 && line[i] == QLatin1Char(' '))
                ++i;
            if (i < line.size() && line[i] == QLatin1Char('>')) {
                ++i;
                if (i < line.size() && line[i] == QLatin1Char(' '))
                    ++i;
                body = i;
                continue;
            }
            break;
        }
        const QStringView rest = line.mid(body);

        // Counting stops at four because four blanks make indented code, where a row of backticks
        // opens no fence.
        qsizetype indent = 0;
        while (indent < rest.size() && indent < 4 && rest[indent] == QLatin1Char(' '))
            ++indent;
        qsizetype run = 0;
        if (indent <= 3 && indent < rest.size()
            && (rest[indent] == QLatin1Char('`') || rest[indent] == QLatin1Char('~'))) {
            const QChar c = rest[indent];
            while (indent + run < rest.size() && rest[indent + run] == c)
                ++run;
            if (run >= 3) {
                if (fenceLength == 0) {
                    // A backtick fence whose info string holds a backtick is no fence.
                    if (c == QLatin1Char('~') || !rest.mid(indent + run).contains(QLatin1Char('`'))) {
                        fenceChar = c;
                        fenceLength = run;
                    }
                } else if (c == fenceChar && run >= fenceLength
                           && rest.mid(indent + run).trimmed().isEmpty()) {
                    // A fence closes only with its own character, at least as many of them as
                    // opened it, and nothing behind but white space: "```" closes neither "~~~"
                    // nor "````".
                    fenceLength = 0;
                }
            }
        } else if (fenceLength == 0 && loneMarkerPattern().match(rest.toString()).hasMatch()) {
            // The backslash goes right before the punctuation, after any blanks and digits: ">
            // 12." has body 2 and marker 2 and becomes "> 12\.". The loops need no bounds test,
            // since the pattern has just proved that a marker character follows.
            qsizetype marker = 0;
            while (rest[marker] == QLatin1Char(' '))
                ++marker;
            while (rest[marker].isDigit())
                ++marker;
            out += line.left(body + marker);
            out += QLatin1Char('\\');
            out += rest.mid(marker);
            if (lineEnd < text.size())
                out += QLatin1Char('\n');
            // This line is written out already, so the loop has to move on here; the ordinary copy
            // below would repeat it.
            lineStart = lineEnd + 1;
            continue;
        }
        out += line;
        if (lineEnd < text.size())
            out += QLatin1Char('\n');
        lineStart = lineEnd + 1;
    }
    return out;
}

// A pipe table written right under a line of text: the parser would read its
// header as that paragraph's next line, while the composer (which offers to
// edit it) takes it for a table. A blank line is put before such a header so
// both read one table. Lines of fenced code are left as they are, and so is
// a header indented as code.
QString separateTablesFromText(const QString &text)
{
    // A separator line cannot exist without a pipe and three dashes in a row.
    if (!text.contains(QLatin1Char('|')) || !text.contains(QLatin1String("---")))
        return text;
    // One source line as offsets into the text; `end` is where its line break stands or the text
    // ends.
    struct Line {
        qsizetype start;
        qsizetype end;
        bool code; // inside a fenced block, or its fence
    };
    std::vector<Line> lines;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start);
        qsizetype indent = 0;
        while (indent < line.size() && indent < 4 && line[indent] == QLatin1Char(' '))
            ++indent;
        qsizetype run = 0;
        if (indent <= 3 && indent < line.size() && (line[indent] == QLatin1Char('`') || line[indent] == QLatin1Char('~'))) {
            while (indent + run < line.size() && line[indent + run] == line[indent])
                ++run;
        }
        // Taken before the fence state changes, so a closing fence still counts as code; an
        // opening one is marked explicitly below.
        bool code = fenceLength > 0;
        if (run >= 3) {
            if (fenceLength == 0) {
                fenceChar = line[indent];
                fenceLength = run;
                code = true;
            } else if (line[indent] == fenceChar && run >= fenceLength && line.mid(indent + run).trimmed().isEmpty()) {
                fenceLength = 0;
            }
        }
        lines.push_back({start, end, code});
        start = end + 1;
    }
    std::vector<size_t> headers;
    // Looks at three lines at a time: text, header, separator. Starting at 2 means a table in the
    // first lines, with nothing above it, is left alone.
    for (size_t i = 2; i < lines.size(); ++i) {
        const Line &separator = lines[i];
        const Line &header = lines[i - 1];
        const Line &before = lines[i - 2];
        if (separator.code || header.code || before.code)
            continue;
        const QStringView separatorText = QStringView(text).mid(separator.start, separator.end - separator.start);
        const QStringView headerText = QStringView(text).mid(header.start, header.end - header.start);
        const QStringView beforeText = QStringView(text).mid(before.start, before.end - before.start);
        if (!headerText.contains(QLatin1Char('|')) || headerText.startsWith(QLatin1String("    "))
            || beforeText.trimmed().isEmpty() || beforeText.contains(QLatin1Char('|')))
            continue;
        if (tableSeparatorPattern().match(separatorText).hasMatch())
            headers.push_back(i - 1);
    }
    if (headers.empty())
        return text;
    QString out;
    out.reserve(text.size() + qsizetype(headers.size()));
    qsizetype copied = 0;
    for (const size_t header : headers) {
        // The copy ends with the previous line's own break, so one more break makes the blank
        // line. Offsets refer to the untouched source and stay right however many breaks were
        // added before.
        out += QStringView(text).mid(copied, lines[header].start - copied);
        out += QLatin1Char('\n');
        copied = lines[header].start;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// ---- building the tree from the parser's callbacks ------------------------

// Where a "+" stood escaped in the source: (text node, offset). The parser
// resolves escapes before the underline pass sees the text, so it is told.
using EscapedPluses = std::vector<std::pair<int, qsizetype>>;

// Collects the tree while the parser runs. Nodes refer to each other by index because the vector
// grows during the parse, which would leave pointers dangling.
struct TreeBuilder {
    MarkdownTree tree;
    std::vector<int> open; // the elements being filled, innermost last
    bool failed = false;
    const char *source = nullptr;
    EscapedPluses escapedPluses;

    // The list new nodes go into: the roots when nothing is open. The reference points into
    // tree.nodes and must not be kept across a push to that vector.
    std::vector<int> &childrenOfCurrent()
    {
        return open.empty() ? tree.roots : tree.nodes[size_t(open.back())].children;
    }

    int append(MarkdownNode node)
    {
        const int index = int(tree.nodes.size());
        // The node is stored before the child list is looked up, because storing it can move every
        // node along with its list.
        tree.nodes.push_back(std::move(node));
        childrenOfCurrent().push_back(index);
        return index;
    }

    // Adds the element and leaves it open, so whatever follows becomes its content until the
    // matching close().
    void openElement(const QString &tag, QList<std::pair<QString, QString>> attributes = {})
    {
        MarkdownNode node;
        node.tag = tag;
        node.attributes = std::move(attributes);
        open.push_back(append(std::move(node)));
    }

    // For elements without content, such as a line break. They are not put on the open stack and
    // take no close().
    void appendElement(const QString &tag, QList<std::pair<QString, QString>> attributes = {})
    {
        MarkdownNode node;
        node.tag = tag;
        node.attributes = std::move(attributes);
        append(std::move(node));
    }

    void close()
    {
        if (!open.empty())
            open.pop_back();
    }

    // Text next to text joins the last node, so a "++" that arrives in two calls is seen whole by
    // the underline pass.
    void appendText(const QString &text, bool escapedPlus = false)
    {
        if (text.isEmpty())
            return;
        std::vector<int> &children = childrenOfCurrent();
        if (!children.empty()) {
            MarkdownNode &last = tree.nodes[size_t(children.back())];
            if (last.isText) {
                // The length before appending is the offset of the plus: joined to "a" it is noted
                // at 1.
                if (escapedPlus)
                    escapedPluses.push_back({children.back(), last.text.size()});
                last.text += text;
                return;
            }
        }
        MarkdownNode node;
        node.isText = true;
        node.text = text;
        const int index = append(std::move(node));
        if (escapedPlus)
            escapedPluses.push_back({index, 0});
    }
};

QString fromUtf8(const MD_CHAR *text, MD_SIZE size) { return QString::fromUtf8(text, qsizetype(size)); }

// Puts together an attribute such as a link target, which md4c delivers in pieces of different
// kinds. An attribute without text gives an empty string.
QString attributeText(const MD_ATTRIBUTE &attribute)
{
    QString out;
    if (!attribute.text || !attribute.substr_offsets)
        return out;
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET begin = attribute.substr_offsets[i];
        // Reading i + 1 is within the array because md4c closes the offsets with an entry equal to
        // the size, which also ends the loop.
        const MD_OFFSET end = attribute.substr_offsets[i + 1];
        const QString piece = fromUtf8(attribute.text + begin, end - begin);
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY: out += MessageMarkdown::unescapeHtml(piece); break;
        case MD_TEXT_NULLCHAR: out += QChar(0xFFFD); break;
        default: out += piece; break;
        }
    }
    return out;
}

// Runs one callback's work on the builder passed as userdata. A result other than 0 makes md_parse
// stop. All five callbacks go through here, and a new one has to as well.
template <typename Body>
int guarded(void *userdata, Body body)
{
    auto *builder = static_cast<TreeBuilder *>(userdata);
    try {
        body(*builder);
        return 0;
    } catch (...) {
        // Nothing may unwind through the C parser; the parse is given up.
        builder->failed = true;
        return -1;
    }
}

// Opens the element or elements for a block. leaveBlock has to close exactly as many, or later
// content would land in the wrong parent. What `detail` points to depends on `type`, so each cast
// belongs to its case.
int enterBlock(MD_BLOCKTYPE type, void *detail, void *userdata)
{
    return guarded(userdata, [&](TreeBuilder &b) {
        switch (type) {
        // The document opens nothing, which makes its top blocks the roots of the tree.
        case MD_BLOCK_DOC: break;
        case MD_BLOCK_QUOTE: b.openElement(QStringLiteral("blockquote")); break;
        case MD_BLOCK_UL: b.openElement(QStringLiteral("ul")); break;
        case MD_BLOCK_OL:
            b.openElement(QStringLiteral("ol"), {{QStringLiteral("start"),
                                                  QString::number(static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start)}});
            break;
        case MD_BLOCK_LI: {
            const auto *li = static_cast<MD_BLOCK_LI_DETAIL *>(detail);
            // A task item starts with a childless "input" holding the state of its box; "checked"
            // is present only for a marked one, not set to false otherwise.
            if (li->is_task) {
                b.openElement(QStringLiteral("li"), {{QStringLiteral("class"), QStringLiteral("task-list-item")}});
                QList<std::pair<QString, QString>> input{{QStringLiteral("type"), QStringLiteral("checkbox")}};
                if (li->task_mark == 'x' || li->task_mark == 'X')
                    input.append({QStringLiteral("checked"), QStringLiteral("true")});
                b.appendElement(QStringLiteral("input"), std::move(input));
            } else {
                b.openElement(QStringLiteral("li"));
            }
            break;
        }
        case MD_BLOCK_HR: b.openElement(QStringLiteral("hr")); break;
        case MD_BLOCK_H:
            b.openElement(QStringLiteral("h") + QString::number(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level));
            break;
        case MD_BLOCK_CODE:
            // Two elements for one block; this is the case that leaveBlock closes twice.
            b.openElement(QStringLiteral("pre"));
            b.openElement(QStringLiteral("code"));
            break;
        case MD_BLOCK_HTML: b.openElement(QStringLiteral("p")); break;
        case MD_BLOCK_P: b.openElement(QStringLiteral("p")); break;
        case MD_BLOCK_TABLE: b.openElement(QStringLiteral("table")); break;
        case MD_BLOCK_THEAD: b.openElement(QStringLiteral("thead")); break;
        case MD_BLOCK_TBODY: b.openElement(QStringLiteral("tbody")); break;
        case MD_BLOCK_TR: b.openElement(QStringLiteral("tr")); break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: {
            QList<std::pair<QString, QString>> attributes;
            // A column without stated alignment gets no attribute.
            switch (static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align) {
            case MD_ALIGN_LEFT: attributes.append({QStringLiteral("align"), QStringLiteral("left")}); break;
            case MD_ALIGN_CENTER: attributes.append({QStringLiteral("align"), QStringLiteral("center")}); break;
            case MD_ALIGN_RIGHT: attributes.append({QStringLiteral("align"), QStringLiteral("right")}); break;
            default: break;
            }
            b.openElement(type == MD_BLOCK_TH ? QStringLiteral("th") : QStringLiteral("td"), std::move(attributes));
            break;
        }
        }
    });
}

int leaveBlock(MD_BLOCKTYPE type, void *, void *userdata)
{
    return guarded(userdata, [&](TreeBuilder &b) {
        if (type == MD_BLOCK_DOC)
            return;
        if (type == MD_BLOCK_CODE)
            b.close();
        b.close();
    });
}

// Opens one element for any span, "span" for kinds not named here, so the single close in
// leaveSpan fits them all.
int enterSpan(MD_SPANTYPE type, void *detail, void *userdata)
{
    return guarded(userdata, [&](TreeBuilder &b) {
        switch (type) {
        case MD_SPAN_EM: b.openElement(QStringLiteral("em")); break;
        case MD_SPAN_STRONG: b.openElement(QStringLiteral("strong")); break;
        case MD_SPAN_A:
            b.openElement(QStringLiteral("a"),
                          {{QStringLiteral("href"), attributeText(static_cast<MD_SPAN_A_DETAIL *>(detail)->href)}});
            break;
        // Until the span ends its children gather the alternative text; the image's address is not
        // kept.
        case MD_SPAN_IMG: b.openElement(QStringLiteral("img")); break;
        case MD_SPAN_CODE: b.openElement(QStringLiteral("code")); break;
        case MD_SPAN_DEL: b.openElement(QStringLiteral("del")); break;
        case MD_SPAN_U: b.openElement(QStringLiteral("u")); break;
        default: b.openElement(QStringLiteral("span")); break;
        }
    });
}

int leaveSpan(MD_SPANTYPE type, void *, void *userdata)
{
    return guarded(userdata, [&](TreeBuilder &b) {
        if (type == MD_SPAN_IMG && !b.open.empty()) {
            // An image is its alternative text and nothing else.
            const int index = b.open.back();
            // The text has to be read before the children are cleared. The cleared nodes stay in
            // the vector unused, so no index changes.
            const QString alt = b.tree.textContent(index);
            MarkdownNode &img = b.tree.nodes[size_t(index)];
            img.children.clear();
            img.attributes.append({QStringLiteral("alt"), alt});
        }
        b.close();
    });
}

int onText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *userdata)
{
    return guarded(userdata, [&](TreeBuilder &b) {
        switch (type) {
        case MD_TEXT_NULLCHAR: b.appendText(QString(QChar(0xFFFD))); break;
        case MD_TEXT_BR: b.appendElement(QStringLiteral("br")); break;
        // A line break inside a paragraph stays in the text as "\n", unlike a hard one, which
        // becomes an element.
        case MD_TEXT_SOFTBR: b.appendText(QStringLiteral("\n")); break;
        // Only the six entities of the dialect are decoded; any other shows
        // as written.
        case MD_TEXT_ENTITY: b.appendText(MessageMarkdown::unescapeHtml(fromUtf8(text, size))); break;
        // Ordinary text and code arrive here. text[-1] looks back into the source buffer, so it is
        // read only when the run starts past the first byte.
        default:
            // An escaped character starts a text run right after its backslash.
            b.appendText(fromUtf8(text, size), type == MD_TEXT_NORMAL && size > 0 && text[0] == '+' && b.source
                                                   && text > b.source && text[-1] == '\\');
            break;
        }
    });
}

// ---- "++" underline ---------------------------------------------------------

bool isPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII is decided by range because Unicode files characters such as "+", "$" and "<" under
    // symbols; isPunct() would deny them, though the flanking rules count them as punctuation.
    if (u < 128)
        return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
    return c.isPunct();
}

bool isWhite(QChar c) { return text_rules::isRegexSpace(c) || c.category() == QChar::Separator_Space; }

// A piece of one element's child list. `node` is set for an element; the flags and `partner`
// matter for a delimiter, where `partner` is the index of the other token of its pair, or -1 while
// unpaired.
struct PlusToken {
    enum Kind { plain, element, delimiter } kind;
    QString text;
    int node = -1;
    bool canOpen = false, canClose = false;
    int partner = -1;
};

// The children as plain runs, child elements and the "++" runs that may open
// or close by the flanking rules of emphasis. Child elements count as
// letters; the ends of the list as white space.
std::vector<PlusToken> plusTokens(const MarkdownTree &tree, const std::vector<int> &children,
                                  const EscapedPluses &escaped)
{
    std::vector<PlusToken> tokens;
    auto charAround = [&](size_t childPos, qsizetype offset, int direction) -> std::optional<QChar> {
        // The character next to a run: inside the same text, else the
        // neighbouring child (an element reads as a letter), else none.
        const QString &text = tree.at(children[childPos]).text;
        if (offset >= 0 && offset < text.size())
            return text[offset];
        const long next = long(childPos) + direction;
        if (next < 0 || next >= long(children.size()))
            return std::nullopt;
        const MarkdownNode &node = tree.at(children[size_t(next)]);
        if (!node.isText)
            return QChar(u'a');
        if (node.text.isEmpty())
            return std::nullopt;
        return direction > 0 ? node.text.front() : node.text.back();
    };
    for (size_t c = 0; c < children.size(); ++c) {
        const MarkdownNode &node = tree.at(children[c]);
        if (!node.isText) {
            tokens.push_back({PlusToken::element, {}, children[c]});
            continue;
        }
        const QString &text = node.text;
        qsizetype plainStart = 0;
        qsizetype i = 0;
        while (i < text.size()) {
            if (text[i] != QLatin1Char('+')) {
                ++i;
                continue;
            }
            // The whole row of pluses is measured first, since only exactly two make a delimiter;
            // "C+" and "+++" stay text.
            qsizetype j = i;
            while (j < text.size() && text[j] == QLatin1Char('+'))
                ++j;
            // Finds the first escaped plus at or after the run's start, which needs the list
            // sorted by node and offset. The source "\++" leaves the text "++" with an escape
            // noted at 0, so the run from 0 to 2 is literal.
            const auto at = std::lower_bound(escaped.begin(), escaped.end(), std::pair<int, qsizetype>{children[c], i});
            const bool literal = at != escaped.end() && at->first == children[c] && at->second < j;
            if (j - i == 2 && !literal) {
                const std::optional<QChar> before = charAround(c, i - 1, -1);
                const std::optional<QChar> after = charAround(c, j, +1);
                const bool beforeWhite = !before || isWhite(*before);
                const bool afterWhite = !after || isWhite(*after);
                const bool beforePunct = before && isPunctuation(*before);
                const bool afterPunct = after && isPunctuation(*after);
                // In "a ++b++ c" the first run has a blank before and a letter after, so it can
                // only open; the second is the reverse and can only close. In "1++2" both hold.
                const bool left = !afterWhite && (!afterPunct || beforeWhite || beforePunct);
                const bool right = !beforeWhite && (!beforePunct || afterWhite || afterPunct);
                if (left || right) {
                    // Text is cut off only in front of an accepted delimiter. A rejected run
                    // leaves plainStart where it was and so stays part of the text around it.
                    if (i > plainStart)
                        tokens.push_back({PlusToken::plain, text.mid(plainStart, i - plainStart)});
                    tokens.push_back({PlusToken::delimiter, QStringLiteral("++"), -1, left, right});
                    plainStart = j;
                }
            }
            i = j;
        }
        if (plainStart < text.size())
            tokens.push_back({PlusToken::plain, text.mid(plainStart)});
    }
    return tokens;
}

// Gives each closing run the nearest opener before it as its partner;
// answers whether any pair formed.
bool pairPlusTokens(std::vector<PlusToken> &tokens)
{
    std::vector<size_t> openers;
    bool paired = false;
    for (size_t t = 0; t < tokens.size(); ++t) {
        PlusToken &token = tokens[t];
        if (token.kind != PlusToken::delimiter)
            continue;
        // Closing is tried first, so a run able to do both ends an open underline instead of
        // nesting a new one. In "a++b++c++d" the first two pair up and the third is left open,
        // without a partner.
        if (token.canClose && !openers.empty()) {
            tokens[openers.back()].partner = int(t);
            token.partner = int(openers.back());
            openers.pop_back();
            paired = true;
        } else if (token.canOpen) {
            openers.push_back(t);
        }
    }
    return paired;
}

// The new child list, with a "u" element around what lies between each
// pair and the unpaired runs back in the text; pairs nest, so one stack of
// lists suffices.
std::vector<int> childrenWithUnderlines(MarkdownTree &tree, const std::vector<PlusToken> &tokens)
{
    // The innermost list is last; the first one becomes the result. Plain text goes into newly
    // made nodes, so the old text nodes drop out of the tree but keep their places in the vector.
    std::vector<std::vector<int>> lists(1);
    auto appendText = [&](const QString &text) {
        std::vector<int> &list = lists.back();
        if (!list.empty() && tree.nodes[size_t(list.back())].isText) {
            tree.nodes[size_t(list.back())].text += text;
            return;
        }
        MarkdownNode node;
        node.isText = true;
        node.text = text;
        list.push_back(int(tree.nodes.size()));
        tree.nodes.push_back(std::move(node));
    };
    for (size_t t = 0; t < tokens.size(); ++t) {
        const PlusToken &token = tokens[t];
        if (token.kind == PlusToken::element) {
            lists.back().push_back(token.node);
        } else if (token.kind == PlusToken::plain || token.partner < 0) {
            appendText(token.text);
        } else if (size_t(token.partner) > t) {
            // The partner lies ahead, so this run opens: what follows is gathered in a list of its
            // own.
            lists.emplace_back();
        } else {
            // The partner lies behind, so the innermost list is complete. For a, ++, b, ++, c the
            // lists run [a], then [a] and [b], then [a, u], and end as [a, u, c].
            MarkdownNode u;
            u.tag = QStringLiteral("u");
            u.children = std::move(lists.back());
            lists.pop_back();
            lists.back().push_back(int(tree.nodes.size()));
            tree.nodes.push_back(std::move(u));
        }
    }
    // Each opener with a partner has met it by now, which leaves just the first list.
    return std::move(lists.front());
}

// Pairs "++" delimiter runs among one element's children, with the flanking
// rules of emphasis, and wraps what lies between a pair in a "u" element.
void underlineChildren(MarkdownTree &tree, int parent, const EscapedPluses &escaped)
{
    const std::vector<int> &original = tree.nodes[size_t(parent)].children;
    bool any = false;
    for (int child : original) {
        const MarkdownNode &node = tree.at(child);
        if (node.isText && node.text.contains(QLatin1String("++"))) {
            any = true;
            break;
        }
    }
    if (!any)
        return;

    const std::vector<int> children = original;
    std::vector<PlusToken> tokens = plusTokens(tree, children, escaped);
    if (!pairPlusTokens(tokens))
        return;
    // The call adds nodes and can move the vector. An assignment evaluates its right side first,
    // so the parent is looked up after the growth, not before.
    tree.nodes[size_t(parent)].children = childrenWithUnderlines(tree, tokens);
}

void applyUnderline(MarkdownTree &tree, EscapedPluses escaped)
{
    // plusTokens searches this list by halves and relies on the order.
    std::sort(escaped.begin(), escaped.end());
    // Only the elements that exist now: the "u" elements made here already
    // hold children whose delimiters were paired at their parent's level.
    const size_t count = tree.nodes.size();
    for (size_t i = 0; i < count; ++i) {
        const MarkdownNode &node = tree.nodes[i];
        // Text in code shows its pluses as written.
        if (node.isText || node.tag == QLatin1String("code") || node.tag == QLatin1String("pre"))
            continue;
        underlineChildren(tree, int(i), escaped);
    }
    // Top-level text nodes do not occur: the parser wraps text in blocks.
}

// The elements after which strip() puts a blank. Lists and whole tables are absent because their
// items, rows and cells already bring one.
bool isBlockTag(const QString &tag)
{
    static const QStringList tags{QStringLiteral("p"),  QStringLiteral("blockquote"), QStringLiteral("pre"),
                                  QStringLiteral("h1"), QStringLiteral("h2"),         QStringLiteral("h3"),
                                  QStringLiteral("h4"), QStringLiteral("h5"),         QStringLiteral("h6"),
                                  QStringLiteral("li"), QStringLiteral("hr"),         QStringLiteral("tr"),
                                  QStringLiteral("td"), QStringLiteral("th")};
    return tags.contains(tag);
}

} // namespace

// ---- the tree ---------------------------------------------------------------

QString MarkdownTree::textContent(int index) const
{
    // Uses its own stack, so deep nesting costs no call depth. A finished "img" adds nothing here,
    // since its alternative text has moved to an attribute.
    QString out;
    std::vector<int> stack{index};
    while (!stack.empty()) {
        const MarkdownNode &node = at(stack.back());
        stack.pop_back();
        if (node.isText) {
            out += node.text;
        } else if (node.tag == QLatin1String("br")) {
            out += QLatin1Char('\n');
        } else {
            // Pushed last to first, so the first child comes off the stack first and the text
            // keeps its reading order.
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                stack.push_back(*it);
        }
    }
    return out;
}

int MarkdownTree::depth() const
{
    // Counts nested elements, not text: a paragraph with a "strong" in it has depth 2, an empty
    // tree 0.
    int deepest = 0;
    std::vector<std::pair<int, int>> stack;
    for (int root : roots)
        stack.push_back({root, 1});
    while (!stack.empty()) {
        const auto [index, level] = stack.back();
        stack.pop_back();
        const MarkdownNode &node = at(index);
        if (node.isText)
            continue;
        deepest = std::max(deepest, level);
        for (int child : node.children)
            stack.push_back({child, level + 1});
    }
    return deepest;
}

// ---- MessageMarkdown ----------------------------------------------------------

std::optional<MarkdownTree> MessageMarkdown::parse(const QString &text)
{
    // The limit counts UTF-16 units, before any adjustment. No value means the text was too long,
    // the parse was given up or memory ran out; an empty text is not a failure of this kind.
    if (text.size() > MarkdownLimits::maxSourceLength)
        return std::nullopt;
    // Held in a variable because the parser and builder.source both point into these bytes until
    // md_parse returns.
    const QByteArray source = escapeLoneMarkers(separateTablesFromText(text)).toUtf8();
    MD_PARSER parser{};
    parser.abi_version = 0;
    // Raw HTML is off, so tags stay visible text. The parser's own underline and autolink
    // extensions are not requested: "++" is handled by applyUnderline, and bare addresses stay
    // text that autoLinkSegments can split.
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = onText;
    TreeBuilder builder;
    builder.source = source.constData();
    try {
        // A guess of one node per eight bytes, to spare regrowth; the vector may still grow past
        // it.
        builder.tree.nodes.reserve(size_t(source.size() / 8 + 8));
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    const int result = md_parse(source.constData(), MD_SIZE(source.size()), &parser, &builder);
    if (result != 0 || builder.failed)
        return std::nullopt;
    try {
        // Has to follow the parse: a pair can enclose elements, which are complete only now.
        applyUnderline(builder.tree, std::move(builder.escapedPluses));
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    return std::move(builder.tree);
}

QString MessageMarkdown::shownPart(const QString &text)
{
    // Several limits compete and the smallest wins: length and emoji count here, the number of
    // lines just below.
    qsizetype limit =
        text_rules::affordableLength(text, MarkdownLimits::maxShownLength, MarkdownLimits::maxShownEmoji);
    // Each line is a block of its own, with its own layout to keep.
    qsizetype lineEnd = -1;
    for (int lines = 0; lines < MarkdownLimits::maxShownLines; ++lines) {
        lineEnd = text.indexOf(QLatin1Char('\n'), lineEnd + 1);
        if (lineEnd < 0 || lineEnd >= limit)
            break;
        // The last permitted line has ended, so the limit moves to just behind its break. Were
        // three lines allowed, "a\nb\nc\nd" would get its limit at 6, behind the third break.
        if (lines + 1 == MarkdownLimits::maxShownLines)
            limit = lineEnd + 1;
    }
    if (limit >= text.size())
        return text_rules::withBoundedMarkRuns(text);
    // The end of a line near the limit, else the end of a word, else the
    // limit itself.
    qsizetype cut = limit > 0 ? text.lastIndexOf(QLatin1Char('\n'), limit - 1) : -1;
    // A line's end is taken only within the last 1024 units: for a limit of 5000, a break at 3976
    // or later. Otherwise the cut starts at the limit and moves back to white space if the last
    // 256 units hold any.
    if (cut < limit - 1024 || cut <= 0) {
        cut = limit;
        for (qsizetype i = limit; i > qMax<qsizetype>(limit - 256, 1); --i) {
            if (text_rules::isRegexSpace(text[i - 1])) {
                cut = i - 1;
                break;
            }
        }
    }
    // Marks are thinned after the cut because the limit counts units of the original text.
    QString head = text_rules::withBoundedMarkRuns(text.left(cut));
    // Leaves the ellipsis directly behind the last visible character.
    while (!head.isEmpty() && text_rules::isRegexSpace(head.back()))
        head.chop(1);
    head += QChar(0x2026);
    return head;
}

QString MessageMarkdown::unescapeHtml(const QString &text)
{
    if (text.isEmpty() || !text.contains(QLatin1Char('&')))
        return text;
    QString out = text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&#39;"), QLatin1String("'"));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // Has to come last: "&amp;lt;" then gives "&lt;", as its writer meant it to show. Done first,
    // it would produce a new entity for the other replacements to decode a second time.
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

QString MessageMarkdown::strip(const QString &text)
{
    if (text.isEmpty())
        return text;
    const std::optional<MarkdownTree> tree = parse(text);
    // What cannot be parsed is handed back with its markers instead of being lost.
    if (!tree)
        return text;
    QString buffer;
    buffer.reserve(text.size());
    // Depth first without recursion; ~index marks the end of an element.
    std::vector<int> stack(tree->roots.rbegin(), tree->roots.rend());
    while (!stack.empty()) {
        const int entry = stack.back();
        stack.pop_back();
        // The complement is negative for every index, 0 included (~0 is -1), where a minus sign
        // would leave 0 ambiguous.
        if (entry < 0) {
            buffer += QLatin1Char(' ');
            continue;
        }
        const MarkdownNode &node = tree->at(entry);
        if (node.isText) {
            buffer += node.text;
        } else if (node.tag == QLatin1String("br")) {
            buffer += QLatin1Char(' ');
        } else if (node.tag == QLatin1String("img")) {
            buffer += node.attribute(QStringLiteral("alt"));
        } else {
            // Pushed before the children, so it comes off after them: "# A\n\nb" puts a blank
            // after "A", giving "A b" and not "Ab".
            if (isBlockTag(node.tag))
                stack.push_back(~entry);
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                stack.push_back(*it);
        }
    }
    // Runs of blanks and tabs shrink to one blank, which also absorbs the several blanks left by
    // nested blocks. Line breaks inside a paragraph are kept, and trimming removes the blank after
    // the last block.
    QString out;
    out.reserve(buffer.size());
    bool inRun = false;
    for (const QChar c : std::as_const(buffer)) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (!inRun)
                out += QLatin1Char(' ');
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out.trimmed();
}

bool MessageMarkdown::containsList(const QString &text)
{
    // Judged from the raw text without a parse, so an item inside a code fence counts and one
    // behind a quote marker does not.
    return !text.isEmpty() && listItemPattern().match(text).hasMatch();
}

bool MessageMarkdown::containsTable(const QString &text)
{
    if (text.isEmpty() || !text.contains(QLatin1Char('|')) || !text.contains(QLatin1Char('-')))
        return false;
    // One separator line anywhere is enough; whether a header stands above it is not looked at.
    return tableSeparatorPattern().match(text).hasMatch();
}

// Expects a single line. The pattern is multiline, so given several it would answer for any of
// them.
bool MessageMarkdown::isTableSeparatorLine(const QString &line)
{
    return tableSeparatorPattern().match(line).hasMatch();
}

bool MessageMarkdown::looksLikeLink(const QString &text)
{
    // White space at the ends does not count, the next-line character
    // included (trimming takes it, the pattern's "\s" does not).
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return text_rules::isRegexSpace(c) || c == QChar(0x85); };
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    const QString t = text.mid(from, to - from);
    // White space left inside after the trimming rules a link out, so a sentence that merely
    // contains an address does not pass.
    if (t.isEmpty() || std::any_of(t.cbegin(), t.cend(), text_rules::isRegexSpace))
        return false;
    // Something has to follow the colon, so "mailto:" alone is no link. The host pattern below
    // asks for a dot, which leaves out single words.
    static const QRegularExpression scheme = compiled("^[a-zA-Z][a-zA-Z0-9+\\-.]*:\\S+\\z");
    static const QRegularExpression host = compiled("^[\\w-]+(?:\\.[\\w-]+)+(?:[/?#]\\S*)?\\z");
    return scheme.match(t).hasMatch() || host.match(t).hasMatch() || emailPattern().match(t).hasMatch();
}

QString MessageMarkdown::normalizeHref(const QString &raw)
{
    const QString target = raw.trimmed();
    if (target.isEmpty())
        return target;
    // Comes first so that a target with a scheme of its own, whatever it is, is returned without a
    // second one in front. What fits no rule further down comes back trimmed but otherwise
    // unchanged.
    if (schemePattern().match(target).hasMatch())
        return target;
    if (target.startsWith(QLatin1String("www.")))
        return QStringLiteral("https://") + target;
    if (emailPattern().match(target).hasMatch())
        return QStringLiteral("mailto:") + target;
    if (dottedNamePattern().match(target).hasMatch())
        return QStringLiteral("https://") + target;
    return target;
}

// Splits the text into plain and link segments that cover it in order without gap or overlap, each
// with start and length in the original text. An empty text gives no segments.
std::vector<AutoLinkSegment> MessageMarkdown::autoLinkSegments(const QString &text)
{
    std::vector<AutoLinkSegment> segments;
    static const QString trailing = QStringLiteral(".,;:!?)]}>");
    // End of what has been handed out so far; the next plain segment starts here.
    qsizetype p = 0;
    QRegularExpressionMatchIterator it = autoLinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype s = match.capturedStart();
        const qsizetype e = match.capturedEnd();
        if (s > p)
            segments.push_back({p, s - p, false, {}});
        // Punctuation at the end of a match belongs to the sentence. Since `p` is set to the
        // shortened end, it opens the next plain segment and is not lost.
        qsizetype end = e;
        while (end > s && trailing.contains(text[end - 1]))
            --end;
        if (end > s) {
            // The segment keeps the text as written, while the href gets the scheme it may lack.
            segments.push_back({s, end - s, true, normalizeHref(text.mid(s, end - s))});
            p = end;
        } else {
            segments.push_back({s, e - s, false, {}});
            p = e;
        }
    }
    if (p < text.size())
        segments.push_back({p, text.size() - p, false, {}});
    return segments;
}

} // namespace facetkit
