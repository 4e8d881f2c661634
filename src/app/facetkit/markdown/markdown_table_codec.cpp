/*
 * Converts pipe tables between text and rows of cells, and finds the table around a caret. parse
 * cuts each line with splitRow, and serialize writes the form that splitRow reads back: a pipe
 * inside a cell is written as "\|" and becomes a plain "|" again. parse and tableRangeAt both
 * leave it to MessageMarkdown::isTableSeparatorLine to recognise the separator. Nothing is kept
 * between calls.
 */
#include "app/facetkit/markdown/markdown_table_codec.h"

#include "app/facetkit/markdown/message_markdown.h"

#include <algorithm>

namespace facetkit {

// The outer pipes are optional, and a row always has at least one cell, if only an empty one. "|
// a\|b | c |" gives "a|b" and "c".
QStringList MarkdownTableCodec::splitRow(const QString &line)
{
    QStringView text = QStringView(line).trimmed();
    if (text.startsWith(QLatin1Char('|')))
        text = text.mid(1);
    // A last pipe that is escaped belongs to the cell's text and must stay.
    if (text.endsWith(QLatin1Char('|')) && !text.endsWith(QLatin1String("\\|")))
        text.chop(1);
    QStringList cells;
    QString buffer;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Only a backslash right before a pipe is an escape; any other one is kept as text.
        if (c == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1] == QLatin1Char('|')) {
            buffer += QLatin1Char('|');
            ++i;
        } else if (c == QLatin1Char('|')) {
            cells.append(buffer.trimmed());
            buffer.clear();
        } else {
            buffer += c;
        }
    }
    cells.append(buffer.trimmed());
    return cells;
}

QList<QStringList> MarkdownTableCodec::parse(const QString &text)
{
    QList<QStringList> rows;
    qsizetype kept = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        const QString owned = line.toString();
        // kept counts the lines that are not blank, so only the second of these can be dropped as
        // the separator. A row of dashes further down stays as data.
        if (kept++ == 1 && MessageMarkdown::isTableSeparatorLine(owned))
            continue;
        rows.append(splitRow(owned));
    }
    if (rows.isEmpty())
        return rows;
    // The header sets the width: under two columns, "a, b, c" loses "c" and a lone "a" gains an
    // empty cell.
    const qsizetype width = rows.front().size();
    for (QStringList &row : rows) {
        if (row.size() > width)
            row.resize(width);
        while (row.size() < width)
            row.append(QString());
    }
    return rows;
}

std::optional<TextRange> MarkdownTableCodec::tableRangeAt(const QString &text, qsizetype caret)
{
    if (text.isEmpty() || !text.contains(QLatin1Char('|')))
        return std::nullopt;
    const qsizetype length = text.size();
    caret = std::clamp<qsizetype>(caret, 0, length);
    auto lineEndFrom = [&](qsizetype start) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        return end < 0 ? length : end;
    };
    auto isTableLine = [&](qsizetype start) {
        const QStringView line = QStringView(text).mid(start, lineEndFrom(start) - start).trimmed();
        return !line.isEmpty() && line.contains(QLatin1Char('|'));
    };
    // A start index of -1 would make lastIndexOf search from the end of the text, hence the
    // separate case for 0, here and in the loop below. A caret right before a line break belongs
    // to the line that break ends.
    const qsizetype caretLine = caret == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), caret - 1) + 1;
    if (!isTableLine(caretLine))
        return std::nullopt;
    qsizetype start = caretLine;
    while (start > 0) {
        // start - 1 is the "\n" that ends the previous line.
        const qsizetype previous = start - 1 == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), start - 2) + 1;
        if (!isTableLine(previous))
            break;
        start = previous;
    }
    qsizetype end = lineEndFrom(caretLine);
    // A line break that is the text's last character has no line after it, so the search stops
    // there.
    while (end < length - 1) {
        const qsizetype next = end + 1;
        if (!isTableLine(next))
            break;
        end = lineEndFrom(next);
    }
    const QStringView block = QStringView(text).mid(start, end - start);
    const qsizetype firstBreak = block.indexOf(QLatin1Char('\n'));
    if (firstBreak < 0)
        return std::nullopt;
    const qsizetype secondBreak = block.indexOf(QLatin1Char('\n'), firstBreak + 1);
    // Without a second break the separator runs to the end of the block. In "| A | B |\n| --- |
    // --- |" the first break is at 9 and the size is 23, so 13 characters are taken from 10.
    const QString second = block.mid(firstBreak + 1, (secondBreak < 0 ? block.size() : secondBreak) - firstBreak - 1).toString();
    if (!MessageMarkdown::isTableSeparatorLine(second))
        return std::nullopt;
    return TextRange{start, end};
}

QString MarkdownTableCodec::serialize(const QList<QStringList> &rows)
{
    if (rows.isEmpty())
        return {};
    // Here the widest row sets the width, not the header, so no cell is lost; shorter rows are
    // filled up with empty cells.
    qsizetype width = 0;
    for (const QStringList &row : rows)
        width = std::max(width, row.size());
    if (width == 0)
        return {};
    auto line = [&](const QStringList &row) {
        QStringList cells;
        cells.reserve(width);
        for (qsizetype i = 0; i < width; ++i) {
            QString cell = i < row.size() ? row[i] : QString();
            // A line break would end the table row, so it becomes a space: "a|b\nc" is written as
            // "a\|b c".
            cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
            cell.replace(QLatin1String("|"), QLatin1String("\\|"));
            cells.append(cell.trimmed());
        }
        return QStringLiteral("| ") + cells.join(QLatin1String(" | ")) + QStringLiteral(" |");
    };
    QStringList lines;
    lines.reserve(rows.size() + 1);
    lines.append(line(rows.front()));
    // The leading pipe is written once and the rest per column, so two columns give "| --- | ---
    // |".
    lines.append(QStringLiteral("|") + QStringLiteral(" --- |").repeated(width));
    for (qsizetype r = 1; r < rows.size(); ++r)
        lines.append(line(rows[r]));
    return lines.join(QLatin1Char('\n'));
}

} // namespace facetkit
