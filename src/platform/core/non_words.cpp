#include "platform/core/non_words.h"

#include <QStringView>

#include <algorithm>

namespace platform {

namespace {

// What may stand around a link or a path in prose: "(see example.org)."
bool isEnclosing(QChar c)
{
    switch (c.unicode()) {
    case u'(': case u')': case u'[': case u']': case u'{': case u'}': case u'<': case u'>': case u'"': case u'\'':
    case u',': case u'.': case u';': case u':': case u'!': case u'?': case u'*': case u'\u00AB': case u'\u00BB':
    case u'\u2018': case u'\u2019': case u'\u201C': case u'\u201D': case u'\u201E': case u'\u2026':
        return true;
    default:
        return false;
    }
}

bool isSchemeChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    if (first)
        return letter;
    return letter || (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.';
}

// "cv:…", "mailto:…", "https:…": a scheme, a colon and something after it.
bool hasScheme(QStringView token)
{
    const qsizetype colon = token.indexOf(QLatin1Char(':'));
    if (colon < 1 || colon + 1 >= token.size())
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isSchemeChar(token[i], i == 0))
            return false;
    }
    return true;
}

// "example.org", "mail.example.co.uk": labels joined by dots, the last one of
// two letters or more. "e.g" and "U.S" are words with dots, not hosts.
bool isHostName(QStringView token)
{
    const qsizetype slash = token.indexOf(QLatin1Char('/'));
    const QStringView host = slash < 0 ? token : token.first(slash);
    const QList<QStringView> labels = host.split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    for (const QStringView label : labels) {
        if (label.isEmpty())
            return false;
        for (QChar c : label) {
            if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
                return false;
        }
    }
    const QStringView last = labels.constLast();
    return last.size() >= 2 && std::all_of(last.begin(), last.end(), [](QChar c) { return c.isLetter(); });
}

// While a link is typed, "https:" and "www." stand alone before the rest
// comes; a checker that corrects on the colon or the dot must not see words.
bool startsALink(QStringView token)
{
    static const char *const schemes[] = {"http", "https", "ftp", "ftps", "sftp", "file", "mailto", "tel",
                                          "ssh", "git", "cv", "cvshare"};
    if (token.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return true;
    if (!token.endsWith(QLatin1Char(':')))
        return false;
    const QStringView scheme = token.chopped(1);
    return std::any_of(std::begin(schemes), std::end(schemes), [&](const char *name) {
        return scheme.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    });
}

bool isNonWord(QStringView token)
{
    if (startsALink(token))
        return true;
    while (!token.isEmpty() && isEnclosing(token.front()))
        token = token.sliced(1);
    while (!token.isEmpty() && isEnclosing(token.back()))
        token.chop(1);
    if (token.isEmpty())
        return false;
    for (QChar c : token) {
        if (c.isDigit() || c == QLatin1Char('_') || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return true;
    }
    const qsizetype at = token.indexOf(QLatin1Char('@'));
    if (at > 0 && at + 1 < token.size())
        return true;
    return startsALink(token) || hasScheme(token) || isHostName(token);
}

// Markdown code spans: a run of backticks up to the next run of the same
// length. One without its closing run goes to the end of the text.
void appendCodeSpans(const QString &text, QList<TextSpan> &spans)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    const auto runAt = [&](qsizetype at) {
        qsizetype end = at;
        while (end < size && text[end] == QLatin1Char('`'))
            ++end;
        return end - at;
    };
    while (i < size) {
        if (text[i] != QLatin1Char('`')) {
            ++i;
            continue;
        }
        const qsizetype opening = runAt(i);
        qsizetype j = i + opening;
        qsizetype close = -1;
        while (j < size) {
            if (text[j] != QLatin1Char('`')) {
                ++j;
                continue;
            }
            const qsizetype run = runAt(j);
            if (run == opening) {
                close = j + run;
                break;
            }
            j += run;
        }
        const qsizetype end = close < 0 ? size : close;
        spans.append(TextSpan{i, end});
        i = end;
    }
}

} // namespace

QList<TextSpan> nonWordSpans(const QString &text)
{
    QList<TextSpan> spans;
    appendCodeSpans(text, spans);
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        while (i < size && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < size && !text[i].isSpace())
            ++i;
        if (i > start && isNonWord(QStringView(text).sliced(start, i - start)))
            spans.append(TextSpan{start, i});
    }
    std::sort(spans.begin(), spans.end(), [](const TextSpan &a, const TextSpan &b) { return a.start < b.start; });
    return spans;
}

bool overlapsAny(const QList<TextSpan> &spans, qsizetype from, qsizetype to)
{
    return std::any_of(spans.begin(), spans.end(), [&](const TextSpan &span) { return span.overlaps(from, to); });
}

} // namespace platform
