#pragma once

#include <QStringView>

namespace corvane {

// Calls take(line) for every line of a ledger's text, in order: a line ends
// at a line feed, a carriage return plus line feed, or a lone carriage
// return; the last line may have no end.
template <typename Take>
void forEachLedgerLine(QStringView text, Take take)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        take(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    take(text.sliced(start));
}

} // namespace corvane
