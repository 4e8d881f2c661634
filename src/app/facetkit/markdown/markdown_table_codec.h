#pragma once

// Pipe tables as text: reading them into rows of cells for the table
// editor, finding the table around the composer's caret, and writing rows
// back as text.

#include <QString>
#include <QStringList>

#include <optional>

namespace facetkit {

struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0; // exclusive
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

class MarkdownTableCodec {
public:
    MarkdownTableCodec() = delete;

    // Rows of cells, the header first; every row has the header's width.
    static QList<QStringList> parse(const QString &text);
    // The pipe table whose lines hold the caret: whole lines, without the
    // final line break.
    static std::optional<TextRange> tableRangeAt(const QString &text, qsizetype caret);
    // A header line, a separator of "---" per column, one line per further
    // row. A one-column table is written too, though its separator is not
    // read as one (a table needs two columns).
    static QString serialize(const QList<QStringList> &rows);

    static QStringList splitRow(const QString &line);
};

} // namespace facetkit
