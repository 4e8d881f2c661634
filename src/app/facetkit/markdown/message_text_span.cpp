/*
 * Turns a message's text into a styled QTextDocument with its tappable links beside it.
 * toTextSpan() cuts the text to the part shown, parses it and gives the tree to a SpanRenderer,
 * which writes blocks, tables and runs at one shared cursor. Quotes, code blocks, lists and grids
 * become Qt tables, and each cell is filled by a renderer of its own. Shared carries the cursor,
 * the links and the cell and run counts through all the renderers, while the block state belongs
 * to one renderer. A box has a fixed order: insertBox(), fill a cell, applyCellFormat() on it, and
 * leaveBox() at the end.
 */
#include "app/facetkit/markdown/message_text_span.h"

#include "app/facetkit/markdown/markdown_style.h"
#include "app/facetkit/style_messages.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/theme.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

namespace facetkit {

// Defaulted here, where QTextDocument is a complete type: destroying a document held by a
// std::unique_ptr needs that.
MessageSpan::MessageSpan() = default;
MessageSpan::MessageSpan(MessageSpan &&) noexcept = default;
MessageSpan &MessageSpan::operator=(MessageSpan &&) noexcept = default;
MessageSpan::~MessageSpan() = default;

namespace {

// Blends each channel, alpha included, on its own: t = 0 gives `from`, t = 1 gives `to`, and a
// channel going from 0.2 to 0.8 is 0.35 at t = 0.25. t is not clamped, so callers keep it within 0
// to 1.
QColor lerp(const QColor &from, const QColor &to, qreal t)
{
    auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

// The colours one renderer paints with; a quote's renderer gets its own.
struct Colors {
    // The format of plain running text. Headings, code and links are derived from it, and runs
    // past the style budget fall back to it.
    QTextCharFormat base;
    QColor text; // the base style's colour, or the theme's outline role when it has none
    QColor codeColor, codeBackground;
    QColor quoteBar, quoteBackground, quoteText;
};

// What every renderer of one call shares.
struct Shared {
    // Style and tree are held by reference, so both must outlive the rendering; toTextSpan() keeps
    // them in scope until it returns.
    const MessageMarkdownStyle &style;
    const MarkdownTree &tree;
    // The one insertion point of all renderers. A cell's renderer moves it into that cell, and
    // leaveBox() brings it back out before the outer renderer goes on.
    QTextCursor cursor;
    // A link's index here is the anchor address written into the document, so entries may be
    // appended but not reordered or removed.
    std::vector<MessageLink> links;
    bool tappable = false;
    bool rtl = false;
    qreal scale = 1;
    int cells = 0; // table cells made so far, boxes and list rows included
    int runs = 0;  // styled runs inserted so far
};

QTextBlockFormat collapsedBlock()
{
    // The empty block Qt keeps before and after a table takes no room.
    QTextBlockFormat format;
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    return format;
}

// An empty block takes its line height from its character format, so the message font must not
// reach the blocks that should vanish.
QTextCharFormat collapsedChar()
{
    QTextCharFormat format;
    format.setFontPointSize(1);
    return format;
}

// A text node matches no tag, so a caller that got true can go on to children and attributes.
bool isTag(const MarkdownNode &node, const char *tag) { return !node.isText && node.tag == QLatin1String(tag); }

// Gives 1 to 6 for "h1" to "h6" and 0 for everything else. "hr" also has two characters and starts
// with h, but its second one has the digit value -1 and so falls out of the range.
int headingLevel(const MarkdownNode &node)
{
    if (node.isText || node.tag.size() != 2 || node.tag[0] != QLatin1Char('h'))
        return 0;
    const int level = node.tag[1].digitValue();
    return level >= 1 && level <= 6 ? level : 0;
}

// Longer than any word or link a person writes, short enough that
// breaking it anywhere stays cheap.
constexpr qsizetype kLongestUnbrokenRun = 512;

// Counts code units since the last white space or zero width space, where a line can break. A run
// of 512 still passes; the 513th unit returns true at once.
bool hasLongUnbrokenRun(const QString &text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        if (text_rules::isRegexSpace(c) || c == QChar(0x200B)) {
            run = 0;
        } else if (++run > kLongestUnbrokenRun) {
            return true;
        }
    }
    return false;
}

// Writes one container: the document itself or a single table cell. Cursor and budgets are shared
// through `m`, whereas the colours, the block format and the two flags about the current block are
// its own. While a cell's renderer is at work the outer one must not write, because the cursor
// stands inside the cell.
class SpanRenderer {
public:
    SpanRenderer(Shared &shared, Colors colors) : m(shared), m_colors(std::move(colors)) {}

    const MessageMarkdownStyle &style() const { return m.style; }
    // Style lengths are meant for the reference font size and grow with the message's font: at 1.5
    // times that size, a gap of 4 becomes 6.
    qreal px(qreal logical) const { return logical * m.scale; }

    // The paragraph gap goes before an element that follows another element. Text nodes neither
    // get a gap nor count as a predecessor, so the first element stays flush with the top of its
    // container.
    void renderRoot(const std::vector<int> &nodes, int depth)
    {
        bool renderedElement = false;
        for (int index : nodes) {
            const MarkdownNode &node = m.tree.at(index);
            const qreal gap = renderedElement && !node.isText ? px(style().paragraphGap) : 0;
            renderBlock(index, depth, gap);
            renderedElement = renderedElement || !node.isText;
        }
    }

    // Leaves no empty line after a box that ends the container.
    void finish()
    {
        // Both flags are needed: m_fresh alone also holds for a container nothing was written to,
        // and its block has to keep its line height.
        if (m_fresh && m_afterBox) {
            m.cursor.setBlockFormat(collapsedBlock());
            m.cursor.setBlockCharFormat(collapsedChar());
        }
    }

    // Takes effect for blocks started afterwards, since startBlock() copies m_block; call it
    // before the first text.
    void setAlignment(Qt::Alignment alignment) { m_block.setAlignment(alignment); }

    // Picks the layout for one node. Tables check the depth themselves because they fall back to
    // pipe lines, not to renderFlat(). Paragraphs and unlisted tags end in the last branch, as a
    // block of inline content.
    void renderBlock(int index, int depth, qreal gap)
    {
        const MarkdownNode &node = m.tree.at(index);
        if (node.isText) {
            appendInlineText(node.text, m_colors.base);
            return;
        }
        // Depth is the number of boxes around the node: with a limit of 6, nodes at depths 0 to 5
        // may open a box and one at depth 6 is written flat.
        const bool nestable = depth < MarkdownLimits::maxBoxDepth;
        if (isTag(node, "blockquote")) {
            nestable ? quoteBox(index, depth, gap) : renderFlat(index, gap);
        } else if (isTag(node, "pre")) {
            nestable ? codeBox(index, gap) : renderFlat(index, gap);
        } else if (isTag(node, "table")) {
            gridBox(index, depth, gap);
        } else if (isTag(node, "ul") || isTag(node, "ol")) {
            nestable ? listBox(index, depth, 0, gap) : renderFlat(index, gap);
        } else if (isTag(node, "hr")) {
            rule(gap);
        } else if (const int level = headingLevel(node)) {
            startBlock(gap);
            renderInlineChildren(index, headingFormat(level));
        } else {
            startBlock(gap);
            renderInlineChildren(index, m_colors.base);
        }
    }

private:
    // ---- blocks --------------------------------------------------------------

    void startBlock(qreal gap)
    {
        QTextBlockFormat format = m_block;
        format.setTopMargin(gap);
        // A fresh block is already there, as a new cell's first block or the one after a table, so
        // it is reformatted and not added to. Inserting another would leave an empty line above
        // the text. Reformatting also replaces a collapsed format with a normal one.
        if (m_fresh) {
            m.cursor.setBlockFormat(format);
            m.cursor.setBlockCharFormat(m_colors.base);
        } else {
            m.cursor.insertBlock(format, m_colors.base);
        }
        m_fresh = false;
        m_afterBox = false;
    }

    // For inline content that arrives with no block started, such as bare text after a box:
    // without this it would be written into a block that may still be collapsed.
    void ensureBlock()
    {
        if (m_fresh)
            startBlock(0);
    }

    QTextTable *insertBox(int rows, int columns, QTextTableFormat format, qreal gap)
    {
        if (m_fresh) {
            m.cursor.setBlockFormat(collapsedBlock());
            m.cursor.setBlockCharFormat(collapsedChar());
        } else {
            m.cursor.insertBlock(collapsedBlock(), collapsedChar());
        }
        // The block before the table is collapsed and has no margin, so the gap is added to the
        // box's own: a quote with a margin of 2 and a gap of 8 starts 10 lower.
        format.setTopMargin(format.topMargin() + gap);
        // Qt's own border, spacing and padding are cleared, which leaves the insets to the cell
        // formats and the frame to the custom properties.
        format.setBorder(0);
        format.setCellSpacing(0);
        format.setCellPadding(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Columns are placed in reading order here, so Qt must not mirror them.
        format.setLayoutDirection(Qt::LeftToRight);
        return m.cursor.insertTable(rows, columns, format);
    }

    void leaveBox(QTextTable *table)
    {
        // Qt keeps a block after each table, and the next one after the last cell position is that
        // block. Marking it fresh lets the next startBlock() reuse it, and m_afterBox lets
        // finish() collapse it if nothing follows.
        m.cursor = table->lastCursorPosition();
        m.cursor.movePosition(QTextCursor::NextBlock);
        m_fresh = true;
        m_afterBox = true;
    }

    // A renderer for the content of one cell.
    SpanRenderer inCell(QTextTable *table, int row, int column, const Colors &colors)
    {
        // This moves the shared cursor, so the cell before must be completely filled by now. The
        // new renderer starts with m_fresh set and therefore writes into the block the cell
        // already has.
        m.cursor = table->cellAt(row, column).firstCursorPosition();
        return SpanRenderer(m, colors);
    }

    // A cell's format lives on the character that opens its first block, the
    // same one a block's character format is set on, so it is applied once
    // the cell is filled.
    void applyCellFormat(QTextTable *table, int row, int column, const QTextTableCellFormat &cell) const
    {
        // setFormat() replaces the whole character format, so the padding and borders are merged
        // into the base format; set alone, they would drop the message font from the cell's first
        // block.
        QTextCharFormat format = m_colors.base;
        format.merge(cell);
        table->cellAt(row, column).setFormat(format);
    }

    // With three columns read from right to left, logical column 0 lands in physical column 2 and
    // column 2 in 0. insertBox() pins the table to left to right, so this is what mirrors the
    // cells.
    int physicalColumn(int column, int columns) const { return m.rtl ? columns - 1 - column : column; }

    // Start and end follow the reading direction: in a right-to-left message the start inset goes
    // to the right side.
    void setCellPadding(QTextTableCellFormat &format, qreal start, qreal top, qreal end, qreal bottom) const
    {
        format.setLeftPadding(m.rtl ? end : start);
        format.setRightPadding(m.rtl ? start : end);
        format.setTopPadding(top);
        format.setBottomPadding(bottom);
    }

    void quoteBox(int index, int depth, qreal gap)
    {
        QTextTableFormat format;
        format.setTopMargin(px(style().quoteMargin));
        format.setBottomMargin(px(style().quoteMargin));
        format.setProperty(boxKindProperty, int(MessageBoxKind::quote));
        format.setProperty(boxFillProperty, m_colors.quoteBackground);
        format.setProperty(boxBarProperty, m_colors.quoteBar);
        format.setProperty(boxBarWidthProperty, px(style().quoteBar));
        format.setProperty(boxStartIsRightProperty, m.rtl);
        // Quotes and code blocks use up the cell budget but are not refused by it; the lists and
        // tables that come later are.
        ++m.cells;
        QTextTable *table = insertBox(1, 1, format, gap);
        QTextTableCellFormat cell;
        // The bar is painted inside the cell, so its width is added to the start inset to keep the
        // text clear of it.
        setCellPadding(cell, px(style().quoteBar + style().quotePadStart), px(style().quotePadTop),
                       px(style().quotePadEnd), px(style().quotePadBottom));

        // Inside a quote everything follows the quote's text colour. `text` has to change along
        // with the base format, because rules and grid lines derive their faded colours from it.
        Colors inner = m_colors;
        inner.base.setForeground(m_colors.quoteText);
        inner.text = m_colors.quoteText;
        inner.codeColor = m_colors.quoteText;
        inner.codeBackground = faded(m_colors.quoteText, style().quoteCodeAlpha);
        SpanRenderer renderer = inCell(table, 0, 0, inner);
        renderer.renderRoot(m.tree.at(index).children, depth + 1);
        // finish() may still change the character format of the cell's last block, so the cell
        // format is applied after it and the cursor leaves the box last.
        renderer.finish();
        applyCellFormat(table, 0, 0, cell);
        leaveBox(table);
    }

    // Keeps size, weight and decoration of the given format and replaces family and colour. It
    // sets no background: a code block gets its fill from the box, and inline code adds its own.
    QTextCharFormat codeFormat(const QTextCharFormat &base) const
    {
        QTextCharFormat format = base;
        format.setFontFamilies(QStringList{style().monospaceFamily});
        format.setFontFixedPitch(true);
        format.setForeground(m_colors.codeColor);
        return format;
    }

    // Drops one closing line feed, which would otherwise show as an empty last line: "a\nb\n"
    // gives two lines, while "a\n\n" keeps its blank second one.
    static QString codeText(const MarkdownTree &tree, int index)
    {
        QString text = tree.textContent(index);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text;
    }

    void codeBox(int index, qreal gap)
    {
        QTextTableFormat format;
        format.setTopMargin(px(style().codeMargin));
        format.setBottomMargin(px(style().codeMargin));
        format.setProperty(boxKindProperty, int(MessageBoxKind::code));
        format.setProperty(boxFillProperty, m_colors.codeBackground);
        ++m.cells;
        QTextTable *table = insertBox(1, 1, format, gap);
        QTextTableCellFormat cell;
        setCellPadding(cell, px(style().codePadX), px(style().codePadY), px(style().codePadX), px(style().codePadY));
        SpanRenderer renderer = inCell(table, 0, 0, m_colors);
        // No finish() is needed here, as insertCodeLines() leaves no fresh block behind.
        renderer.insertCodeLines(codeText(m.tree, index));
        applyCellFormat(table, 0, 0, cell);
        leaveBox(table);
    }

    void insertCodeLines(const QString &code)
    {
        const QTextCharFormat format = codeFormat(m_colors.base);
        bool first = true;
        // Each source line gets a block of its own, blank ones too, so the spacing of the code is
        // kept. The first takes over the cell's existing block. Lines go straight to the cursor
        // and do not count as styled runs.
        for (const QStringView line : QStringView(code).split(QLatin1Char('\n'))) {
            first ? startBlock(0) : m.cursor.insertBlock(m_block, format);
            first = false;
            if (!line.isEmpty())
                m.cursor.insertText(line.toString(), format);
        }
        if (first)
            startBlock(0);
    }

    void rule(qreal gap)
    {
        // This claims a block for the rule, whose format is then replaced as a whole; the gap
        // therefore goes into the format below and not into this call.
        startBlock(0);
        QTextBlockFormat format = m_block;
        format.setTopMargin(gap + px(style().ruleMargin));
        format.setBottomMargin(px(style().ruleMargin));
        // The block holds no text: its fixed height is the thickness of the line, and the fill
        // property carries the colour.
        format.setLineHeight(px(style().ruleThickness), QTextBlockFormat::FixedHeight);
        format.setProperty(boxKindProperty, int(MessageBoxKind::rule));
        format.setProperty(boxFillProperty, faded(m_colors.text, style().ruleAlpha));
        m.cursor.setBlockFormat(format);
        m.cursor.setBlockCharFormat(collapsedChar());
    }

    // ---- tables -----------------------------------------------------------------

    struct Grid {
        std::vector<int> header;                   // cell nodes
        std::vector<std::vector<int>> body;        // rows of cell nodes
        std::vector<Qt::Alignment> alignments;     // per header cell
    };

    // Gathers cell nodes without copying their content. Rows may differ in length; gridBox() and
    // sourceLines() make up for missing cells.
    Grid extractGrid(int index) const
    {
        Grid grid;
        auto cellsOf = [&](int row) {
            std::vector<int> cells;
            for (int child : m.tree.at(row).children) {
                if (isTag(m.tree.at(child), "td") || isTag(m.tree.at(child), "th"))
                    cells.push_back(child);
            }
            return cells;
        };
        const MarkdownNode &table = m.tree.at(index);
        bool tbodySeen = false;
        for (int child : table.children) {
            const MarkdownNode &node = m.tree.at(child);
            if (isTag(node, "thead") && grid.header.empty() && grid.alignments.empty()) {
                for (int row : node.children) {
                    if (!isTag(m.tree.at(row), "tr"))
                        continue;
                    // Just the first row of the head becomes the header, since the grid draws a
                    // single header row and takes its alignments from it.
                    grid.header = cellsOf(row);
                    for (int cell : grid.header) {
                        const QString align = m.tree.at(cell).attribute(QStringLiteral("align"));
                        // AlignAbsolute keeps an explicit left or right on that side even in
                        // right-to-left text. A column without an alignment follows the reading
                        // direction.
                        grid.alignments.push_back(align == QLatin1String("left")     ? Qt::AlignLeft | Qt::AlignAbsolute
                                                  : align == QLatin1String("center") ? Qt::AlignHCenter
                                                  : align == QLatin1String("right")  ? Qt::AlignRight | Qt::AlignAbsolute
                                                                                      : Qt::AlignLeading);
                    }
                    break;
                }
            } else if (isTag(node, "tbody") && !tbodySeen) {
                tbodySeen = true;
                for (int row : node.children) {
                    if (isTag(m.tree.at(row), "tr"))
                        grid.body.push_back(cellsOf(row));
                }
            } else if (isTag(node, "tr") && !tbodySeen) {
                // Rows placed directly in the table count as body rows as long as no tbody has
                // come before them.
                grid.body.push_back(cellsOf(child));
            }
        }
        return grid;
    }

    void gridBox(int index, int depth, qreal gap)
    {
        const Grid grid = extractGrid(index);
        // The widest row sets the column count: a header of 2 cells over a row of 3 gives 3
        // columns, and the header's third cell stays empty.
        size_t columns = grid.header.size();
        for (const auto &row : grid.body)
            columns = std::max(columns, row.size());
        const size_t rows = (grid.header.empty() ? 0 : 1) + grid.body.size();
        if (columns == 0 || rows == 0)
            return;
        // The whole table must fit what is left of the budget: with 990 cells used, a 2 by 5 table
        // reaches exactly 1000 and is drawn, a 3 by 4 one would reach 1002 and is not.
        if (depth >= MarkdownLimits::maxBoxDepth
            || size_t(m.cells) + rows * columns > size_t(MarkdownLimits::maxTableCells)) {
            sourceLines(grid, columns, gap);
            return;
        }
        // Charged after the check, so a refused table uses nothing and a smaller one further down
        // can still become a grid.
        m.cells += int(rows * columns);
        const QColor border = faded(m_colors.text, style().gridBorderAlpha);
        const QColor headerFill = faded(m_colors.text, style().gridHeaderAlpha);
        QTextTableFormat format;
        format.setTopMargin(px(style().gridMargin));
        format.setBottomMargin(px(style().gridMargin));
        format.setProperty(boxKindProperty, int(MessageBoxKind::grid));
        format.setProperty(boxBorderProperty, border);
        format.setProperty(boxFillProperty, headerFill);
        format.setProperty(boxHeaderProperty, !grid.header.empty());
        QList<QTextLength> widths;
        for (size_t c = 0; c < columns; ++c)
            widths.append(QTextLength(QTextLength::PercentageLength, 100.0 / qreal(columns)));
        format.setColumnWidthConstraints(widths);
        QTextTable *table = insertBox(int(rows), int(columns), format, gap);
        // Inner lines only; the viewer draws the rounded outline.
        QTextTableFormat lines = table->format();
        // insertBox() changed its own copy of the format, so this starts from the table's: setting
        // the local `format` again would lose the added gap and the full width.
        lines.setBorderCollapse(true);
        lines.setBorder(0);
        table->setFormat(lines);

        QTextCharFormat headerFormat = m_colors.base;
        headerFormat.setFontWeight(style().headingWeight);
        int row = 0;
        // Writes one row and moves `row` on, so the header has to be filled before the body rows.
        auto fillRow = [&](const std::vector<int> &cells, bool header) {
            for (size_t c = 0; c < columns; ++c) {
                const int column = physicalColumn(int(c), int(columns));
                QTextTableCellFormat cellFormat;
                setCellPadding(cellFormat, px(style().cellPadX), px(style().cellPadY), px(style().cellPadX),
                               px(style().cellPadY));
                const qreal line = px(style().gridLine);
                // Each cell draws the line on its left and top unless it is in the first physical
                // column or row. Neighbours thus do not draw the same line twice, and the outer
                // edge stays free.
                cellFormat.setLeftBorder(column > 0 ? line : 0);
                cellFormat.setTopBorder(row > 0 ? line : 0);
                cellFormat.setRightBorder(0);
                cellFormat.setBottomBorder(0);
                for (auto setter : {&QTextTableCellFormat::setLeftBorderBrush, &QTextTableCellFormat::setTopBorderBrush})
                    (cellFormat.*setter)(border);
                cellFormat.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cellFormat.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                SpanRenderer renderer = inCell(table, row, column, m_colors);
                renderer.setAlignment(c < grid.alignments.size() ? grid.alignments[c] : Qt::AlignLeading);
                // Comes after setAlignment(), whose value it copies, and also runs for a cell
                // missing from a short row.
                renderer.startBlock(0);
                if (c < cells.size())
                    renderer.renderInlineChildren(cells[c], header ? headerFormat : m_colors.base);
                applyCellFormat(table, row, column, cellFormat);
            }
            ++row;
        };
        if (!grid.header.empty())
            fillRow(grid.header, true);
        for (const auto &cells : grid.body)
            fillRow(cells, false);
        leaveBox(table);
    }

    // A table too large (or too deep) for a grid: its rows as pipe lines.
    void sourceLines(const Grid &grid, size_t columns, qreal gap)
    {
        // Rebuilds a row as source: cells "a|b" and "c" become "| a\\|b | c |" with one backslash,
        // so that a pipe inside a cell does not read as a column border. Missing cells are written
        // empty.
        auto line = [&](const std::vector<int> &cells) {
            QStringList texts;
            for (size_t c = 0; c < columns; ++c) {
                QString text = c < cells.size() ? m.tree.textContent(cells[c]) : QString();
                texts.append(text.replace(QLatin1Char('|'), QLatin1String("\\|")));
            }
            return QStringLiteral("| ") + texts.join(QLatin1String(" | ")) + QStringLiteral(" |");
        };
        startBlock(gap);
        bool first = true;
        auto put = [&](const QString &text) {
            if (!first)
                startBlock(0);
            first = false;
            m.cursor.insertText(text, m_colors.base);
        };
        if (!grid.header.empty()) {
            put(line(grid.header));
            // For two columns this gives "| --- | --- |".
            put(QStringLiteral("|") + QStringLiteral(" --- |").repeated(qsizetype(columns)));
        }
        for (const auto &cells : grid.body)
            put(line(cells));
    }

    // ---- lists ------------------------------------------------------------------

    QString bullet(int listDepth) const { return style().bullets[listDepth % 3]; }

    // Lays a list out as a table of two columns, marker and body, with one row per item. `depth`
    // counts boxes of all kinds, whereas `listDepth` counts directly nested lists and picks one of
    // three bullets, starting over after the third.
    void listBox(int index, int depth, int listDepth, qreal gap)
    {
        const MarkdownNode &list = m.tree.at(index);
        const bool ordered = list.tag == QLatin1String("ol");
        std::vector<int> items;
        for (int child : list.children) {
            if (isTag(m.tree.at(child), "li"))
                items.push_back(child);
        }
        if (items.empty())
            return;
        // An item costs two cells, so 500 items are the most a message without other boxes can
        // show this way. The flat form is not charged.
        if (size_t(m.cells) + 2 * items.size() > size_t(MarkdownLimits::maxTableCells)) {
            renderFlat(index, gap);
            return;
        }
        m.cells += int(2 * items.size());
        bool numeric = false;
        // A missing or unreadable start attribute leaves `numeric` false, and the count begins at
        // 1.
        qint64 counter = list.attribute(QStringLiteral("start")).toLongLong(&numeric);
        if (!numeric)
            counter = 1;
        const qreal markerWidth = ordered ? style().numberColumn : style().bulletColumn;

        QTextTableFormat format;
        // The marker column has a fixed width, and the body takes the rest. Widths are listed in
        // physical order, hence the swap for right-to-left messages.
        QList<QTextLength> widths{QTextLength(QTextLength::FixedLength, px(markerWidth + style().markerGap)),
                                  QTextLength(QTextLength::VariableLength, 0)};
        if (m.rtl)
            std::swap(widths[0], widths[1]);
        format.setColumnWidthConstraints(widths);
        QTextTable *table = insertBox(int(items.size()), 2, format, gap);
        // Numbers are set against the body, so the points of "9." and "10." line up.
        const Qt::Alignment markerAlignment = ordered ? Qt::AlignTrailing : Qt::AlignLeading;
        for (size_t i = 0; i < items.size(); ++i) {
            const MarkdownNode &item = m.tree.at(items[i]);
            const qreal top = i == 0 ? 0 : px(style().itemGap);
            const int markerColumn = physicalColumn(0, 2);
            const int bodyColumn = physicalColumn(1, 2);
            QTextTableCellFormat markerCell;
            // The gap is part of the fixed column width above, and this end padding keeps the
            // marker out of it.
            setCellPadding(markerCell, 0, top, px(style().markerGap), 0);
            QTextTableCellFormat bodyCell;
            bodyCell.setTopPadding(top);

            // Every text block finds its own reading direction; a marker has
            // no letters to find it from, so it takes the message's.
            SpanRenderer marker = inCell(table, int(i), markerColumn, m_colors);
            marker.setAlignment(markerAlignment);
            marker.m_block.setLayoutDirection(m.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            marker.startBlock(0);
            // A task item leaves its marker cell empty, because its checkbox is an input node
            // inside the body. In an ordered list it still takes up a number.
            if (item.attribute(QStringLiteral("class")) != QLatin1String("task-list-item"))
                m.cursor.insertText(ordered ? QString::number(counter) + QLatin1Char('.') : bullet(listDepth),
                                    m_colors.base);
            // Stops at the largest value, as a start number near it would otherwise overflow the
            // signed counter.
            if (ordered && counter < std::numeric_limits<qint64>::max())
                ++counter;

            // Moves the cursor out of the marker cell, so the marker's text must be written by
            // now.
            SpanRenderer body = inCell(table, int(i), bodyColumn, m_colors);
            body.itemBody(items[i], depth + 1, listDepth);
            applyCellFormat(table, int(i), markerColumn, markerCell);
            applyCellFormat(table, int(i), bodyColumn, bodyCell);
        }
        leaveBox(table);
    }

    // Fills an item's body cell. Consecutive inline children share one block, and block children
    // get their own without a paragraph gap.
    void itemBody(int index, int depth, int listDepth)
    {
        bool pending = false; // inline runs are being gathered into the current block
        for (int child : m.tree.at(index).children) {
            const MarkdownNode &node = m.tree.at(child);
            if (isTag(node, "ul") || isTag(node, "ol")) {
                depth < MarkdownLimits::maxBoxDepth ? listBox(child, depth, listDepth + 1, 0) : renderFlat(child, 0);
                pending = false;
            } else if (isTag(node, "p")) {
                // A paragraph straight after inline content stays on its line, so a checkbox and
                // the paragraph behind it are not torn apart.
                if (!pending)
                    startBlock(0);
                renderInlineChildren(child, m_colors.base);
                pending = false;
            } else if (isTag(node, "blockquote") || isTag(node, "pre") || isTag(node, "table") || isTag(node, "hr")
                       || headingLevel(node)) {
                renderBlock(child, depth, 0);
                pending = false;
            } else {
                if (!pending)
                    startBlock(0);
                pending = true;
                renderInline(child, m_colors.base);
            }
        }
        // An item without content still claims its block at normal height. One that ends in a box
        // has m_afterBox set and is left to finish().
        if (m_fresh && !m_afterBox)
            startBlock(0);
        finish();
    }

    // Beyond the nesting limit: the subtree as lines of text in this box.
    void renderFlat(int index, qreal gap)
    {
        startBlock(gap);
        // Tells whether the current block is in use: the first line then takes the block that
        // carries the gap, and later ones start their own.
        bool lineHasText = false;
        auto newLine = [&] {
            if (lineHasText)
                startBlock(0);
            lineHasText = false;
        };
        // An explicit stack, since this path handles the deepest nesting and recursion would grow
        // with it.
        std::vector<int> stack{index};
        while (!stack.empty()) {
            const int current = stack.back();
            stack.pop_back();
            const MarkdownNode &node = m.tree.at(current);
            if (isTag(node, "ul") || isTag(node, "ol") || isTag(node, "blockquote") || isTag(node, "table")
                || isTag(node, "thead") || isTag(node, "tbody")) {
                // Pushed in reverse, so that the first child is popped first and the text keeps
                // its order.
                for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                    stack.push_back(*it);
            } else if (isTag(node, "li")) {
                newLine();
                if (node.attribute(QStringLiteral("class")) != QLatin1String("task-list-item"))
                    m.cursor.insertText(bullet(0) + QLatin1Char(' '), m_colors.base);
                lineHasText = true;
                for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                    stack.push_back(*it);
            } else if (isTag(node, "p") || headingLevel(node)) {
                newLine();
                renderInlineChildren(current, m_colors.base);
                lineHasText = true;
            } else if (isTag(node, "pre")) {
                newLine();
                const QTextCharFormat format = codeFormat(m_colors.base);
                const QString code = codeText(m.tree, current);
                bool first = true;
                for (const QStringView line : QStringView(code).split(QLatin1Char('\n'))) {
                    if (!first)
                        startBlock(0);
                    first = false;
                    m.cursor.insertText(line.toString(), format);
                }
                lineHasText = true;
            } else if (isTag(node, "tr")) {
                newLine();
                bool firstCell = true;
                // A row becomes one line, with its cells parted by pipes but without the outer
                // ones that sourceLines() writes.
                for (int cell : node.children) {
                    if (!firstCell)
                        m.cursor.insertText(QStringLiteral(" | "), m_colors.base);
                    firstCell = false;
                    renderInlineChildren(cell, m_colors.base);
                }
                lineHasText = true;
            } else if (isTag(node, "hr")) {
                newLine();
                m.cursor.insertText(QStringLiteral("———"), m_colors.base);
                lineHasText = true;
            } else {
                renderInline(current, m_colors.base);
                lineHasText = true;
            }
        }
    }

    // ---- inline -------------------------------------------------------------------

    QTextCharFormat headingFormat(int level) const
    {
        QTextCharFormat format = m_colors.base;
        // Three scales are defined; levels 4 to 6 keep the text size and stand out by weight
        // alone.
        const qreal scale = level <= 3 ? style().headingScales[level - 1] : 1.0;
        const QFont font = m_colors.base.font();
        // A font has either a pixel or a point size, and the unset one reads as -1. Pixel sizes
        // are whole numbers: 15 at a scale of 1.5 is 22.5 and rounds to 23.
        if (font.pixelSize() > 0)
            format.setProperty(QTextFormat::FontPixelSize, qMax(1, qRound(font.pixelSize() * scale)));
        else if (font.pointSizeF() > 0)
            format.setFontPointSize(font.pointSizeF() * scale);
        format.setFontWeight(style().headingWeight);
        return format;
    }

    void renderInlineChildren(int index, const QTextCharFormat &format)
    {
        for (int child : m.tree.at(index).children)
            renderInline(child, format);
    }

    void renderInline(int root, const QTextCharFormat &rootFormat)
    {
        // Each entry carries the format its parents built up, so "strong" inside "em" comes out
        // bold and italic, and a sibling after it is not affected.
        std::vector<std::pair<int, QTextCharFormat>> stack{{root, rootFormat}};
        while (!stack.empty()) {
            // Moved out before the pop, which destroys the entry; a reference would dangle.
            auto [index, format] = std::move(stack.back());
            stack.pop_back();
            const MarkdownNode &node = m.tree.at(index);
            if (node.isText) {
                appendInlineText(node.text, format);
                continue;
            }
            const QString &tag = node.tag;
            if (tag == QLatin1String("code")) {
                // Code is taken as flat text and skips appendInlineText(), so an address inside it
                // does not turn into a link.
                QTextCharFormat code = codeFormat(format);
                code.setBackground(m_colors.codeBackground);
                insertRun(m.tree.textContent(index), code);
                continue;
            }
            if (tag == QLatin1String("input")) {
                if (node.attribute(QStringLiteral("type")) == QLatin1String("checkbox"))
                    insertRun(node.attribute(QStringLiteral("checked")) == QLatin1String("true") ? style().taskChecked
                                                                                                  : style().taskOpen,
                              format);
                continue;
            }
            if (tag == QLatin1String("a")) {
                // The label is flattened to one run: styles around the link are kept, styles
                // within it are not.
                linkRun(m.tree.textContent(index),
                        MessageMarkdown::normalizeHref(node.attribute(QStringLiteral("href"))), format);
                continue;
            }
            if (tag == QLatin1String("br")) {
                newLine(0);
                continue;
            }
            if (tag == QLatin1String("img")) {
                // An image is represented by its alternative text, which takes the normal path and
                // may contain links itself.
                appendInlineText(node.attribute(QStringLiteral("alt")), format);
                continue;
            }
            // A tag not named below changes nothing and passes its parent's format on to its
            // children.
            QTextCharFormat inner = format;
            if (tag == QLatin1String("strong"))
                inner.setFontWeight(700);
            else if (tag == QLatin1String("em"))
                inner.setFontItalic(true);
            else if (tag == QLatin1String("del"))
                inner.setFontStrikeOut(true);
            else if (tag == QLatin1String("u"))
                inner.setFontUnderline(true);
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                stack.emplace_back(*it, inner);
        }
    }

    void insertRun(const QString &text, const QTextCharFormat &format)
    {
        if (text.isEmpty())
            return;
        ensureBlock();
        // Qt measures every change of format on a line again for each line
        // it breaks, so past the budget the runs take the plain format and
        // merge into one.
        const bool styled = ++m.runs <= MarkdownLimits::maxStyledRuns;
        // Plain runs count too. The 1000th run still has its own format; from the 1001st on the
        // base format is used.
        m.cursor.insertText(text, styled ? format : m_colors.base);
    }

    void newLine(qreal gap)
    {
        ensureBlock();
        // Copies the block the cursor is in, so alignment and direction carry over the break. The
        // top margin is replaced, or a paragraph's gap would be repeated on each of its lines.
        QTextBlockFormat format = m.cursor.blockFormat();
        format.setTopMargin(gap);
        m.cursor.insertBlock(format, m_colors.base);
    }

    void appendInlineText(const QString &text, const QTextCharFormat &format)
    {
        if (text.isEmpty())
            return;
        bool first = true;
        // Line feeds in the text become blocks with the small line gap between them, and an empty
        // piece still makes a line: "a\n\nb" shows three.
        for (const QStringView piece : QStringView(text).split(QLatin1Char('\n'))) {
            if (!first)
                newLine(px(style().lineGap));
            first = false;
            if (!piece.isEmpty())
                appendWithAutoLinks(piece.toString(), format);
        }
    }

    void appendWithAutoLinks(const QString &text, const QTextCharFormat &format)
    {
        for (const AutoLinkSegment &segment : MessageMarkdown::autoLinkSegments(text)) {
            // A segment refers to the text by position and length; the label stays as typed, while
            // the target is the normalized address.
            const QString piece = text.mid(segment.start, segment.length);
            segment.isLink ? linkRun(piece, segment.target, format) : insertRun(piece, format);
        }
    }

    void linkRun(const QString &label, const QString &target, const QTextCharFormat &format)
    {
        // A link without a label shows its address, so an entry recorded below has text to tap on.
        const QString shown = label.isEmpty() ? target : label;
        QTextCharFormat link = format;
        link.setForeground(style().link.color());
        link.setFontUnderline(true);
        link.setUnderlineColor(style().link.color());
        // insertRun() drops the format once the budget is spent, and the anchor with it. Testing
        // the count first keeps `links` free of entries the document has no anchor for.
        if (m.tappable && !target.isEmpty() && m.runs < MarkdownLimits::maxStyledRuns) {
            link.setAnchor(true);
            // The address is the index the entry is about to get, so it must be read before
            // push_back(); the first link is "0".
            link.setAnchorHref(QString::number(m.links.size()));
            m.links.push_back({shown, target});
        }
        insertRun(shown, link);
    }

    Shared &m;
    Colors m_colors;
    // The template for blocks this renderer starts. Gaps are set on copies, so it holds alignment
    // and direction only.
    QTextBlockFormat m_block;
    bool m_fresh = true;     // the cursor's block is empty and not yet claimed
    bool m_afterBox = false; // ... and it is the block Qt keeps after a box
};

} // namespace

MessageSpan MessageMarkdown::toTextSpan(const QString &text, const TextStyle &baseStyle, const QColor &codeBackground,
                                        const QColor &codeColor, const QColor &quoteBar,
                                        const QColor &quoteBackground, const QColor &quoteText,
                                        MessageLinkTap onLinkTap)
{
    const MessageMarkdownStyle &style = defaultMessageMarkdownStyle();
    MessageSpan span;
    span.document = std::make_unique<QTextDocument>();
    QTextDocument &document = *span.document;
    // Turned off before anything is inserted, so that building the document records no undo steps.
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    document.setDefaultFont(baseStyle.font);
    const QString shown = shownPart(text);
    QTextOption option = document.defaultTextOption();
    // Qt looks for the end of the word again for every line it breaks out
    // of a word too long for one, so a long run without a break costs the
    // square of its length; such a text wraps anywhere instead.
    option.setWrapMode(hasLongUnbrokenRun(shown) ? QTextOption::WrapAnywhere
                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // One direction for the whole message decides on which side bars and markers stand and in
    // which order columns run.
    span.direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    document.setDefaultTextOption(option);
    span.onLinkTap = std::move(onLinkTap);

    QTextCharFormat base;
    base.setFont(baseStyle.font);
    if (baseStyle.color.isValid())
        base.setForeground(baseStyle.color);
    QTextCursor cursor(&document);
    cursor.setBlockCharFormat(base);
    // An empty message still returns a usable span: a document with one empty block in the base
    // format, and no links.
    if (text.isEmpty())
        return span;

    // A text over the parser's limit shows as plain text, also its start.
    const std::optional<MarkdownTree> tree =
        text.size() <= MarkdownLimits::maxSourceLength ? parse(shown) : std::nullopt;
    if (!tree) {
        cursor.insertText(shown, base);
        return span;
    }
    const QFont &font = baseStyle.font;
    // Points are converted at 96 pixels per inch, so 12 points count as 16 pixels. A font with
    // neither size gives a negative value here and a scale of 1 below.
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    // The cursor is copied, and from here on the copy in `shared` is the one that moves.
    Shared shared{style, *tree, cursor};
    shared.tappable = bool(span.onLinkTap);
    shared.rtl = span.direction == Qt::RightToLeft;
    shared.scale = size > 0 ? size / style.referenceFontSize : 1.0;
    Colors colors;
    colors.base = base;
    colors.text = baseStyle.color.isValid() ? baseStyle.color
                                            : platform::ui::Theme::instance().color(platform::ui::ColorRole::outline);
    colors.codeColor = codeColor;
    colors.codeBackground = codeBackground;
    colors.quoteBar = quoteBar;
    colors.quoteBackground = quoteBackground;
    colors.quoteText = quoteText;
    SpanRenderer renderer(shared, colors);
    // Groups the insertions into one edit, so the layout hears of a single change at the end and
    // not of each run. The end call below has to match it.
    shared.cursor.beginEditBlock();
    renderer.renderRoot(tree->roots, 0);
    renderer.finish();
    shared.cursor.endEditBlock();
    // Taken over once rendering is done; the anchors in the document are indexes into this list.
    span.links = std::move(shared.links);
    return span;
}

// Derives a quote's colours from the bubble's own text colour and the accent for the given
// brightness. The text is mixed towards the accent, while the other two colours are the accent at
// reduced opacity, with separate amounts for dark and light.
MessageQuoteChrome MessageMarkdown::quoteChromeForBubble(platform::ui::Brightness brightness, const QColor &textColor)
{
    const MessageMarkdownStyle &style = defaultMessageMarkdownStyle();
    const bool dark = brightness == platform::ui::Brightness::dark;
    const QColor quoteAccent = style.quoteAccent.color(brightness);
    return {lerp(textColor, quoteAccent, dark ? style.quoteTextMixDark : style.quoteTextMixLight),
            faded(quoteAccent, dark ? style.quoteBarAlphaDark : style.quoteBarAlphaLight),
            faded(quoteAccent, dark ? style.quoteTintAlphaDark : style.quoteTintAlphaLight)};
}

} // namespace facetkit
