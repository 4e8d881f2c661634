#pragma once

#include <QList>
#include <QString>

namespace platform {

// A stretch [start, end) of a text, in UTF-16 units.
struct TextSpan {
    qsizetype start = 0;
    qsizetype end = 0;

    bool overlaps(qsizetype from, qsizetype to) const { return from < end && start < to; }
    friend bool operator==(const TextSpan &, const TextSpan &) = default;
};

// The parts of a text that are not prose, so a spelling checker must neither
// flag nor correct them, as the desktop's own checkers do not: links with or
// without a scheme ("https://…", "www.…", "example.org/…", "cv:…"), e-mail
// addresses, file paths, tokens holding a digit or an underscore (addresses,
// keys, identifiers), and markdown code spans. A code span still open at the
// end of the text counts as running to its end: its words are being typed.
// Tokens are cut at white space; the spans come in text order.
QList<TextSpan> nonWordSpans(const QString &text);

// Whether [from, to) touches any of the spans.
bool overlapsAny(const QList<TextSpan> &spans, qsizetype from, qsizetype to);

} // namespace platform
