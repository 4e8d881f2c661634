/*
 * Finds misspelled words in text and proposes replacements, using Hunspell dictionaries and ICU
 * word boundaries. A check cuts the text into words, passes over those that overlap non-word
 * spans, and has the others judged by dictionaries picked by script and by the writer's language;
 * one acceptance is enough to clear a word. Dictionaries load on first use and stay in a map owned
 * by the checker, and suggestions are cached, so checking changes shared state. guesses and
 * correction choose their dictionaries the same way.
 */
#include "plugins/lexcheck/hunspell_spell_checker.h"

#include "platform/core/non_words.h"

#include <QDir>
#include <QFileInfo>

#include <hunspell.hxx>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lexcheck {

namespace {

// A supported language: tag is compared with the lower-cased first subtag, script decides which
// words the dictionary may judge, and dictionary is the base name of its .aff and .dic files.
struct Language {
    const char *tag;
    UScriptCode script;
    const char *dictionary; // nullptr: no dictionary
};

const Language kLanguages[] = {
    {"en", USCRIPT_LATIN, "en_US"},
    {"ru", USCRIPT_CYRILLIC, "ru_RU"},
    {"es", USCRIPT_LATIN, "es_ES"},
    {"fr", USCRIPT_LATIN, "fr"},
    {"pt", USCRIPT_LATIN, "pt_BR"},
    {"ar", USCRIPT_ARABIC, "ar"},
    {"bn", USCRIPT_BENGALI, "bn_BD"},
    {"tr", USCRIPT_LATIN, "tr_TR"},
    // Debian's only Persian list is an old word list without affix rules:
    // it rejects about one word in eight of the program's own Persian texts
    // ("برای", "یک", "پیام‌ها" among them), so Persian goes unchecked.
    {"fa", USCRIPT_ARABIC, nullptr},
};

// Who judges a script when the writer's own language does not, in order.
const char *const kAutomaticJudges[] = {"en", "ru", "ar", "fa", "bn"};

// Longer tokens (pasted keys, links) are not words; hunspell gives up on
// them anyway.
constexpr qsizetype kMaxWordLength = 64;

struct Tag {
    QString language;
    QString region;
};

// "pt-PT", "pt_pt", "en-Latn-US": the language and the region subtag.
Tag parseTag(const QString &tag)
{
    // Both separators are accepted, so dictionary names such as en_US can be parsed as tags too;
    // the lookup of a dictionary's script relies on that.
    const QStringList parts = tag.toLower().replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    Tag result{parts.value(0), {}};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts[i];
        const bool alpha2 = part.size() == 2 && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isLetter(); });
        const bool digits3 = part.size() == 3 && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
        // The first later subtag of two letters or three digits is the region: in "en-latn-us" the
        // four-letter script is passed over and "US" is kept.
        if (alpha2 || digits3) {
            result.region = part.toUpper();
            break;
        }
    }
    return result;
}

// Matches the language subtag alone and ignores the region. The result points into the static
// table, or is null for an unknown language.
const Language *findLanguage(const QString &languageTag)
{
    const QString language = parseTag(languageTag).language;
    for (const Language &entry : kLanguages) {
        if (language == QLatin1String(entry.tag))
            return &entry;
    }
    return nullptr;
}

// Moves i past the code point it returns, two units for a surrogate pair and one otherwise. A lone
// surrogate is returned as its own value, so the loop in scriptsOf still advances.
char32_t codePointAt(const QString &text, qsizetype &i)
{
    const QChar c = text[i++];
    if (c.isHighSurrogate() && i < text.size() && text[i].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i++]);
    return c.unicode();
}

// The scripts a word's letters belong to, in order of first appearance, or
// nothing for a token that holds a digit (not a word to judge).
std::vector<UScriptCode> scriptsOf(const QString &word)
{
    std::vector<UScriptCode> scripts;
    for (qsizetype i = 0; i < word.size();) {
        const UChar32 c = UChar32(codePointAt(word, i));
        // One digit empties the whole result, even after letters: "mp3" has no script, gets no
        // judge and is therefore not reported.
        if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER)
            return {};
        if (!u_isalpha(c))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED)
            continue;
        if (std::find(scripts.begin(), scripts.end(), script) == scripts.end())
            scripts.push_back(script);
    }
    return scripts;
}

bool writes(const std::vector<UScriptCode> &scripts, UScriptCode script)
{
    return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};

// Calls fn(start, end) for every word of letters in [from, to) of `text`.
template <typename Fn>
void forEachWord(const QString &text, qsizetype from, qsizetype to, Fn fn)
{
    // ICU takes the length as a 32-bit integer, so a longer range is left alone, as is an empty or
    // reversed one.
    if (to <= from || to - from > std::numeric_limits<int32_t>::max())
        return;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the text in place, so text must stay unchanged while it runs. Its offsets
    // count from the start of the range, so from is added back for fn.
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> words(
        ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar *>(text.utf16()) + from, int32_t(to - from), &status));
    if (U_FAILURE(status))
        return;
    int32_t start = ubrk_first(words.get());
    for (int32_t end = ubrk_next(words.get()); end != UBRK_DONE; start = end, end = ubrk_next(words.get())) {
        const int32_t kind = ubrk_getRuleStatus(words.get());
        // Spaces, punctuation, numbers and the kana and ideographic classes have other statuses
        // and are passed over. fn returns true to stop the walk.
        if (kind >= UBRK_WORD_LETTER && kind < UBRK_WORD_LETTER_LIMIT) {
            if (fn(from + start, from + end))
                return;
        }
    }
}

bool validRange(TextRange range, const QString &text)
{
    return range.location >= 0 && range.length > 0 && range.location + range.length <= text.size();
}

} // namespace

// One loaded Hunspell dictionary with the conversion between Qt's UTF-16 and the dictionary's own
// encoding. Words are encoded on the way in and suggestions decoded on the way out. If a converter
// is needed but cannot be opened, the object judges nothing and suggests nothing.
class HunspellSpellChecker::Dictionary {
public:
    Dictionary(const QString &name, UScriptCode script, const QString &aff, const QString &dic)
        : name(name), script(script), m_hunspell(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData())
    {
        const std::string encoding = m_hunspell.get_dict_encoding();
        m_utf8 = QByteArray::fromStdString(encoding).toUpper().replace('_', '-') == "UTF-8";
        if (!m_utf8) {
            UErrorCode status = U_ZERO_ERROR;
            m_converter = ucnv_open(encoding.c_str(), &status);
            if (U_FAILURE(status)) {
                m_converter = nullptr;
            } else {
                // Stopping at a character the encoding lacks makes encode fail; ICU's default
                // would put in a substitute, and a different word would be judged.
                ucnv_setFromUCallBack(m_converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
                ucnv_setToUCallBack(m_converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
            }
        }
    }
    ~Dictionary()
    {
        if (m_converter)
            ucnv_close(m_converter);
    }
    // The destructor closes a raw converter handle, which a copy would close a second time.
    Dictionary(const Dictionary &) = delete;
    Dictionary &operator=(const Dictionary &) = delete;

    // nullopt: the word cannot be written in the dictionary's encoding, so
    // this dictionary cannot judge it.
    std::optional<bool> accepts(const QString &word)
    {
        const std::optional<std::string> encoded = encode(word);
        if (!encoded)
            return std::nullopt;
        return m_hunspell.spell(*encoded);
    }

    QStringList suggest(const QString &word)
    {
        QStringList result;
        const std::optional<std::string> encoded = encode(word);
        if (!encoded)
            return result;
        for (const std::string &suggestion : m_hunspell.suggest(*encoded)) {
            const QString decoded = decode(suggestion);
            if (!decoded.isEmpty() && !result.contains(decoded))
                result.append(decoded);
        }
        return result;
    }

    const QString name;
    const UScriptCode script;

private:
    std::optional<std::string> encode(const QString &word)
    {
        if (m_utf8)
            return word.toStdString();
        if (!m_converter)
            return std::nullopt;
        // Four bytes per UTF-16 unit plus a margin, 28 for a word of five units; a result that
        // does not fit counts as a failure and gives nothing.
        std::string out(size_t(word.size()) * 4 + 8, '\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(m_converter);
        const int32_t length = ucnv_fromUChars(m_converter, out.data(), int32_t(out.size()),
                                               reinterpret_cast<const UChar *>(word.utf16()), int32_t(word.size()), &status);
        if (U_FAILURE(status))
            return std::nullopt;
        out.resize(size_t(length));
        return out;
    }

    QString decode(const std::string &bytes)
    {
        if (m_utf8)
            return QString::fromStdString(bytes);
        if (!m_converter)
            return {};
        QString out(qsizetype(bytes.size()) * 2 + 2, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(m_converter);
        const int32_t length = ucnv_toUChars(m_converter, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                             bytes.data(), int32_t(bytes.size()), &status);
        if (U_FAILURE(status))
            return {};
        out.truncate(length);
        return out;
    }

    Hunspell m_hunspell;
    bool m_utf8 = true;
    UConverter *m_converter = nullptr;
};

// The dictionaries that may judge a word, in order of preference. The pointers are borrowed from
// m_dictionaries.
struct HunspellSpellChecker::Judges {
    bool languageWithoutDictionary = false;
    std::vector<Dictionary *> dictionaries;
};

HunspellSpellChecker::HunspellSpellChecker() : HunspellSpellChecker(Options{}) {}

HunspellSpellChecker::HunspellSpellChecker(Options options) : m_options(std::move(options)) {}

HunspellSpellChecker::~HunspellSpellChecker() = default;

// Picks the file base name for a tag: "pt-PT" gives pt_PT, while "pt" and "pt-BR" give pt_BR. No
// other language looks at the region, so "en-GB" gets en_US.
std::optional<QString> HunspellSpellChecker::dictionaryName(const QString &languageTag)
{
    const Language *language = findLanguage(languageTag);
    if (!language || !language->dictionary)
        return std::nullopt;
    if (QLatin1String(language->tag) == QLatin1String("pt") && parseTag(languageTag).region == QLatin1String("PT"))
        return QStringLiteral("pt_PT");
    return QString::fromLatin1(language->dictionary);
}

bool HunspellSpellChecker::load(const QString &languageTag)
{
    const std::optional<QString> name = dictionaryName(languageTag);
    return name && dictionary(*name);
}

// Returns the dictionary of that name, loading it on first use, or null if its files cannot be
// read. The map owns it, and the pointer stays good while the entry exists.
HunspellSpellChecker::Dictionary *HunspellSpellChecker::dictionary(const QString &name)
{
    auto it = m_dictionaries.find(name);
    // A null entry is a hit as well: files found missing once are not looked for again.
    if (it != m_dictionaries.end())
        return it->second.get();
    std::unique_ptr<Dictionary> loaded;
    const QDir folder(m_options.dictionaryFolder);
    const QString aff = folder.filePath(name + QStringLiteral(".aff"));
    const QString dic = folder.filePath(name + QStringLiteral(".dic"));
    if (QFileInfo(aff).isReadable() && QFileInfo(dic).isReadable()) {
        UScriptCode script = USCRIPT_INVALID_CODE;
        if (const Language *language = findLanguage(name))
            script = language->script;
        loaded = std::make_unique<Dictionary>(name, script, aff, dic);
    }
    return m_dictionaries.emplace(name, std::move(loaded)).first->second.get();
}

// Puts the writer's dictionary first if it covers a script of the word, then adds the automatic
// judges for the word's scripts. With language ru, "hello" is passed over by the Russian
// dictionary and goes to en_US, unless onlyLanguage is set.
HunspellSpellChecker::Judges HunspellSpellChecker::judgesFor(const QString &word, const std::optional<QString> &language,
                                                             bool onlyLanguage)
{
    Judges judges;
    const std::vector<UScriptCode> scripts = scriptsOf(word);
    if (language) {
        const std::optional<QString> name = dictionaryName(*language);
        Dictionary *own = name ? dictionary(*name) : nullptr;
        // A named language without a loadable dictionary ends the choice here: no other dictionary
        // steps in for it.
        if (!own) {
            judges.languageWithoutDictionary = true;
            return judges;
        }
        if (writes(scripts, own->script))
            judges.dictionaries.push_back(own);
    }
    if (onlyLanguage)
        return judges;
    for (const char *tag : kAutomaticJudges) {
        const Language *entry = findLanguage(QLatin1String(tag));
        if (!entry || !entry->dictionary || !writes(scripts, entry->script))
            continue;
        Dictionary *judge = dictionary(QLatin1String(entry->dictionary));
        // The writer's own dictionary can come up again in this list; it is kept once, at the
        // front.
        if (judge && std::find(judges.dictionaries.begin(), judges.dictionaries.end(), judge) == judges.dictionaries.end())
            judges.dictionaries.push_back(judge);
    }
    return judges;
}

// A word is misspelled when at least one dictionary could judge it and none accepted it. Without a
// judge the answer is false.
bool HunspellSpellChecker::misspelled(const QString &word, const std::optional<QString> &language, bool onlyLanguage)
{
    if (word.size() > kMaxWordLength)
        return false;
    const Judges judges = judgesFor(word, language, onlyLanguage);
    bool judged = false;
    for (Dictionary *judge : judges.dictionaries) {
        const std::optional<bool> accepted = judge->accepts(word);
        if (!accepted)
            continue;
        if (*accepted)
            return false;
        judged = true;
    }
    return judged;
}

QStringList HunspellSpellChecker::suggestions(Dictionary &dictionary, const QString &word)
{
    if (m_options.suggestionCacheSize <= 0)
        return dictionary.suggest(word);
    // The control character between the parts keeps dictionary name and word from running together
    // into the key of another pair.
    const QString key = dictionary.name + QChar(0x1F) + word;
    auto it = m_suggestionCache.constFind(key);
    if (it != m_suggestionCache.constEnd())
        return it.value();
    // The whole cache is dropped when full: with a size of 2, the third new word empties it and is
    // stored alone.
    if (m_suggestionCache.size() >= m_options.suggestionCacheSize)
        m_suggestionCache.clear();
    QStringList result = dictionary.suggest(word);
    m_suggestionCache.insert(key, result);
    return result;
}

std::optional<QList<CheckingResult>> HunspellSpellChecker::checkString(const QString &text, TextRange range,
                                                                       quint64 types,
                                                                       const std::optional<QString> &languageHint)
{
    QList<CheckingResult> results;
    // Requests without the spelling type, or with a negative start or no length, get an empty
    // list, not nullopt.
    if (!(types & kSpellingCheck) || range.location < 0 || range.length <= 0)
        return results;
    const qsizetype end = std::min(text.size(), range.location + range.length);
    // Loads the hinted dictionary up front; if that fails the text is left unchecked, even where
    // automatic judges exist.
    if (languageHint && !load(*languageHint))
        return results;
    // Without automatic identification only the writer's language judges.
    const bool onlyLanguage = !m_automatic && languageHint.has_value();
    const QList<platform::TextSpan> skipped = platform::nonWordSpans(text);
    forEachWord(text, range.location, end, [&](qsizetype start, qsizetype stop) {
        if (platform::overlapsAny(skipped, start, stop))
            return false;
        if (misspelled(text.mid(start, stop - start), languageHint, onlyLanguage))
            results.append(CheckingResult{kSpellingCheck, TextRange{start, stop - start}});
        return false;
    });
    return results;
}

// Looks for the first misspelled word from startingAt on and, with wrap, then from the start of
// the text up to that point. The location stays kNotFound if no pass finds one. A given language
// judges alone.
TextRange HunspellSpellChecker::checkSpelling(const QString &text, qsizetype startingAt,
                                              const std::optional<QString> &language, bool wrap)
{
    TextRange found{kNotFound, 0};
    const qsizetype from = std::clamp<qsizetype>(startingAt, 0, text.size());
    const QList<platform::TextSpan> skipped = platform::nonWordSpans(text);
    const auto search = [&](qsizetype begin, qsizetype end) {
        forEachWord(text, begin, end, [&](qsizetype start, qsizetype stop) {
            if (platform::overlapsAny(skipped, start, stop))
                return false;
            if (!misspelled(text.mid(start, stop - start), language, language.has_value()))
                return false;
            found = TextRange{start, stop - start};
            return true;
        });
    };
    search(from, text.size());
    if (found.location == kNotFound && wrap && from > 0)
        search(0, from);
    return found;
}

// Asks the dictionaries in order and returns the first non-empty list, without merging. Bad ranges
// and over-long words give an empty list.
std::optional<QStringList> HunspellSpellChecker::guesses(TextRange range, const QString &text,
                                                         const std::optional<QString> &language)
{
    if (!validRange(range, text))
        return QStringList{};
    const QString word = text.mid(range.location, range.length);
    if (word.size() > kMaxWordLength)
        return QStringList{};
    // An empty language counts as none, which opens the choice to the automatic judges.
    const std::optional<QString> chosen = language && !language->isEmpty() ? language : std::nullopt;
    const Judges judges = judgesFor(word, chosen, chosen.has_value());
    for (Dictionary *judge : judges.dictionaries) {
        QStringList found = suggestions(*judge, word);
        if (!found.isEmpty())
            return found;
    }
    return QStringList{};
}

// Takes the first guess, which is the top suggestion of the first dictionary that had any; nothing
// when there is none.
std::optional<QString> HunspellSpellChecker::correction(TextRange range, const QString &text, const QString &language)
{
    const std::optional<QStringList> found = guesses(range, text, language.isEmpty() ? std::nullopt : std::optional(language));
    if (!found || found->isEmpty())
        return std::nullopt;
    return found->first();
}

} // namespace lexcheck
