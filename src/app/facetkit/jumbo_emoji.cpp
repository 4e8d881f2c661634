#include "app/facetkit/jumbo_emoji.h"

#include "app/facetkit/style_messages.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace facetkit {

namespace {

bool isIgnored(char32_t c) { return c == 0xFE0F || c == 0x200D || (c >= 0xE0020 && c <= 0xE007F); }

bool isEmojiCodePoint(char32_t c)
{
    return (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x1F1E6 && c <= 0x1F1FF)
        || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x2900 && c <= 0x297F)
        || (c >= 0x25A0 && c <= 0x25FF) || c == 0x2122 || c == 0x2139 || c == 0x3030 || c == 0x303D
        || c == 0x3297 || c == 0x3299 || (c >= 0x1F000 && c <= 0x1F02F) || (c >= 0x1F0A0 && c <= 0x1F0FF);
}

bool isEmojiGrapheme(QStringView cluster)
{
    bool seen = false;
    for (qsizetype i = 0; i < cluster.size(); ++i) {
        char32_t c = cluster[i].unicode();
        // An unpaired surrogate counts as a code point by itself.
        if (QChar::isHighSurrogate(c) && i + 1 < cluster.size() && cluster[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(cluster[i].unicode(), cluster[i + 1].unicode());
            ++i;
        }
        if (isIgnored(c))
            continue;
        if (!isEmojiCodePoint(c))
            return false;
        seen = true;
    }
    return seen;
}

// Calls visit(cluster) for each extended grapheme cluster until it answers
// false; an iterator that cannot be made yields no clusters.
template <typename Visit>
void forEachGrapheme(QStringView text, Visit visit)
{
    UErrorCode status = U_ZERO_ERROR;
    static thread_local std::unique_ptr<icu::BreakIterator> prototype(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!prototype)
        return;
    const std::unique_ptr<icu::BreakIterator> it(prototype->clone());
    if (!it)
        return;
    const icu::UnicodeString string(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    it->setText(string);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        if (!visit(text.mid(start, end - start)))
            return;
    }
}

// Whether the text cannot be emoji, told without the grapheme walk: a
// visible ASCII character or a first character outside every emoji range
// fails the cluster that holds it. A chat asks this of every message of its
// history, and most of them are ordinary text.
bool plainlyNotEmoji(const QString &text)
{
    char32_t first = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u > 0x20 && u < 0x7F)
            return true;
        if (first == 0 && !QChar::isSpace(u)) {
            first = u;
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                first = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            if (!isIgnored(first) && !isEmojiCodePoint(first))
                return true;
        }
    }
    return false;
}

} // namespace

bool isJumboEmojiText(const QString &text)
{
    if (plainlyNotEmoji(text))
        return false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    int count = 0;
    bool ok = true;
    forEachGrapheme(trimmed, [&](QStringView cluster) {
        if (cluster.trimmed().isEmpty())
            return true;
        if (!isEmojiGrapheme(cluster) || ++count > 3) {
            ok = false;
            return false;
        }
        return true;
    });
    return ok && count > 0;
}

qreal jumboEmojiFontSize(const QString &text)
{
    int count = 0;
    forEachGrapheme(QString(text.trimmed()), [&](QStringView) { return ++count <= 2; });
    const JumboEmojiStyle &style = st::jumboEmoji();
    return count <= 1 ? style.one : count == 2 ? style.two : style.three;
}

} // namespace facetkit
