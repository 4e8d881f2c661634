#pragma once

// The message dialect: markdown with pipe tables, strikethrough, task lists,
// "++" underline and a literal lone list marker; plus the small text rules
// around it. Nothing here needs Qt Gui, so the fuzz targets link it alone.

#include "app/facetkit/markdown/markdown_tree.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QColor;
namespace platform::ui {
enum class Brightness;
}

namespace facetkit {

struct TextStyle;
struct MessageSpan;
struct MessageQuoteChrome;
struct MessageLink;
using MessageLinkTap = std::function<void(const MessageLink &)>;

// Limits that keep hostile messages cheap: longer sources are not parsed
// (they show as plain text), deeper block nesting renders flat in the last
// box, and once a message holds as many table cells as its budget allows
// (list rows and boxes count too), further tables show as their source lines
// and further lists as lines of text. Each nested box is a
// text table, and Qt lays a table's cells out more than once to size its
// columns, so the cost grows by a factor with every level: six levels still
// lay out within a frame, twelve take a tenth of a second.
//
// A bubble lays out at most maxShownLength code units: a longer text shows
// its start, cut where a line or a word ends and marked with an ellipsis
// (the stored message stays whole for copying and forwarding). Qt lays a
// document out as one piece and again for each width it is asked about, so
// without the bound the window would wait on the whole text.
struct MarkdownLimits {
    static constexpr qsizetype maxSourceLength = 64 * 1024; // UTF-16 code units
    static constexpr qsizetype maxShownLength = 16 * 1024;
    static constexpr int maxShownEmoji = 128;
    static constexpr int maxShownLines = 1000;
    static constexpr int maxStyledRuns = 1000; // per message; the rest shows plain
    static constexpr int maxBoxDepth = 6;
    static constexpr int maxTableCells = 1000; // per message
};

// One piece of running text after the automatic link pass.
struct AutoLinkSegment {
    qsizetype start = 0;
    qsizetype length = 0;
    bool isLink = false;
    QString target; // normalized, links only
};

class MessageMarkdown {
public:
    MessageMarkdown() = delete;

    // The parsed nodes of a message; none when the text is over the size
    // limit or the parser refuses it.
    static std::optional<MarkdownTree> parse(const QString &text);

    // The styled document of a message (message_text_span.h). Links are
    // tappable only when onLinkTap is given.
    static MessageSpan toTextSpan(const QString &text, const TextStyle &baseStyle, const QColor &codeBackground,
                                  const QColor &codeColor, const QColor &quoteBar, const QColor &quoteBackground,
                                  const QColor &quoteText, MessageLinkTap onLinkTap = {});
    static MessageQuoteChrome quoteChromeForBubble(platform::ui::Brightness brightness, const QColor &textColor);

    // The part of `text` a bubble shows: the whole text up to
    // maxShownLength and maxShownEmoji, else its start with an ellipsis;
    // runs of combining marks bounded either way.
    static QString shownPart(const QString &text);

    static QString unescapeHtml(const QString &text);
    static QString strip(const QString &text);
    static bool containsList(const QString &text);
    static bool containsTable(const QString &text);
    static bool isTableSeparatorLine(const QString &line);

    static QString normalizeHref(const QString &raw);
    // Whether an address typed into the link sheet can stand as a link: a
    // scheme and a colon, a dotted name with an optional path, or a mail
    // address; nothing with white space in it. Word characters are ASCII.
    static bool looksLikeLink(const QString &text);
    // Running text split into plain pieces and web, mail and phone links.
    static std::vector<AutoLinkSegment> autoLinkSegments(const QString &text);
};

namespace text_rules {
// White space as ECMAScript patterns read "\s": ASCII blanks and line ends,
// NBSP, the Unicode space separators, U+2028/U+2029 and U+FEFF.
bool isRegexSpace(QChar c);
// The same set as the inside of a pattern character class.
extern const char *const regexSpaceClass;

// How many code units from the start of `text` can be laid out at a cost
// bounded by `maxUnits` code units and `maxEmoji` emoji code points (each of
// which Qt loads as a colour bitmap for every layout); never inside a
// surrogate pair.
qsizetype affordableLength(QStringView text, qsizetype maxUnits, int maxEmoji);
// `text` with runs of combining marks kept to their first maxMarkRun: a
// letter under thousands of marks is shaped as one cluster, at a cost that
// grows with the square of its size. Stream-safe text keeps 30 of them.
QString withBoundedMarkRuns(const QString &text);
constexpr int maxMarkRun = 32;
} // namespace text_rules

} // namespace facetkit
