/*
 * Merges the catalogue's groups, its keyword sets and the kit's own hair words into one list of
 * emoji, and searches that list by score. Loading fills a single vector; the category lists and
 * the lookup by emoji hold pointers into it, so the vector must never reallocate once the first
 * entry is in. Keywords are brought to lower case while loading and queries while searching, so
 * matching is plain string comparison. Searching only reads, and finds nothing before
 * ensureLoaded() has run.
 */
#include "app/facetkit/emoji/emoji_dataset.h"

#include "app/l10n/locale_code.h"

#include <algorithm>
#include <optional>

namespace facetkit {

namespace {

// The kit's own search words for the person emoji with a hair component, in
// languages whose keyword sets the catalogue lacks. Used as written: they
// are not lower-cased or split.
struct LanguageWords {
    const char *language;
    QStringList words;
};
using CustomWords = QList<LanguageWords>;

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    out.reserve(qsizetype(list.size()));
    for (const char *w : list)
        out.append(QString::fromUtf8(w));
    return out;
}

CustomWords hairWords(char hair)
{
    switch (hair) {
    case 'r':
        return {{"ar", words({"أحمر", "شعر أحمر", "أصهب"})},
                {"bn", words({"লাল চুল", "লাল", "চুল"})},
                {"fa", words({"موی قرمز", "قرمز", "مو"})},
                {"tr", words({"kızıl saç", "kızıl", "saç"})}};
    case 'c':
        return {{"ar", words({"شعر مجعد", "مجعد", "أفرو"})},
                {"bn", words({"কোঁকড়া চুল", "কোঁকড়া", "চুল"})},
                {"fa", words({"موی فرفری", "فرفری", "مو"})},
                {"tr", words({"kıvırcık saç", "kıvırcık", "saç", "afro"})}};
    case 'w':
        return {{"ar", words({"شعر أبيض", "أبيض", "شعر رمادي", "كبير"})},
                {"bn", words({"সাদা চুল", "সাদা", "চুল", "বৃদ্ধ"})},
                {"fa", words({"موی سفید", "سفید", "مو", "پیر"})},
                {"tr", words({"beyaz saç", "beyaz", "gri", "saç", "yaşlı"})}};
    // The 'b' that buildCustomKeywords() passes for the bald component ends up here.
    default:
        return {{"ar", words({"أصلع"})},
                {"bn", words({"টাক"})},
                {"fa", words({"طاس", "کچل"})},
                {"tr", words({"kel", "dazlak"})}};
    }
}

CustomWords personWords(bool woman)
{
    if (woman)
        return {{"ar", words({"امرأة"})}, {"bn", words({"নারী", "মহিলা"})}, {"fa", words({"زن"})}, {"tr", words({"kadın"})}};
    return {{"ar", words({"رجل"})}, {"bn", words({"পুরুষ"})}, {"fa", words({"مرد"})}, {"tr", words({"adam", "erkek"})}};
}

// Each language of either row (the first row's order first) gets the first
// row's words followed by the second row's.
CustomWords merge(const CustomWords &first, const CustomWords &second)
{
    CustomWords out = first;
    for (const LanguageWords &entry : second) {
        auto it = std::find_if(out.begin(), out.end(), [&](const LanguageWords &e) { return e.language == entry.language; });
        if (it == out.end())
            out.append(entry);
        else
            it->words += entry.words;
    }
    return out;
}

const QStringList &customLanguages()
{
    static const QStringList languages{QStringLiteral("ar"), QStringLiteral("bn"), QStringLiteral("fa"),
                                       QStringLiteral("tr")};
    return languages;
}

QHash<QString, CustomWords> buildCustomKeywords()
{
    // Two persons times four hair components give eight keys. Each must equal the catalogue's text
    // exactly, since build() looks them up by the whole emoji.
    QHash<QString, CustomWords> out;
    const struct {
        char32_t person;
        bool woman;
    } people[] = {{U'\U0001F468', false}, {U'\U0001F469', true}};
    const struct {
        char32_t component;
        char hair;
    } hairs[] = {{U'\U0001F9B0', 'r'}, {U'\U0001F9B1', 'c'}, {U'\U0001F9B3', 'w'}, {U'\U0001F9B2', 'b'}};
    for (const auto &person : people) {
        for (const auto &hair : hairs) {
            // Person, zero width joiner, hair component: U+1F468 U+200D U+1F9B0, for example. The
            // array has no terminator, so its length is passed along.
            const char32_t sequence[] = {person.person, U'\u200D', hair.component};
            out.insert(QString::fromUcs4(sequence, 3), merge(hairWords(hair.hair), personWords(person.woman)));
        }
    }
    return out;
}

QHash<QString, QStringList> indexKeywords(std::span<const EmojiKeywordRow> rows)
{
    QHash<QString, QStringList> index;
    index.reserve(qsizetype(rows.size()));
    for (const EmojiKeywordRow &row : rows) {
        const QString emoji = QString::fromUtf8(row.emoji);
        // The first row for an emoji wins; later rows for it are ignored, not merged.
        if (!index.contains(emoji))
            index.insert(emoji, splitEmojiKeywords(QString::fromUtf8(row.keywords)));
    }
    return index;
}

std::optional<EmojiCategory> mapCategory(int position)
{
    // Positions 1 to 8 are also the indexes of the categories in kEmojiCategories. Position 0, the
    // catalogue's own recent list, and everything above 8 give no category, and build() skips such
    // groups.
    if (position < 1 || position >= int(kEmojiCategories.size()))
        return std::nullopt;
    return kEmojiCategories[std::size_t(position)];
}

bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // Only lower case counts, so callers convert the text first. The letter ё lies outside the
    // range а to я and needs its own test.
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= u'а' && u <= u'я') || u == u'ё';
}

void addWord(QStringList &words, QString word)
{
    if (!word.isEmpty() && !words.contains(word))
        words.append(std::move(word));
}

// 3 for an equal word, 2 for a word that starts with the query, 1 for one
// that contains it; the best word counts.
int wordScore(const QStringList &words, const QString &query)
{
    int best = 0;
    for (const QString &word : words) {
        // A word shorter than the query can neither equal nor contain it.
        if (word.size() < query.size())
            continue;
        if (word == query)
            return 3;
        // Once a prefix has been found, only an equal word can raise the score, so the remaining
        // words get just the equality test.
        if (best < 2 && word.startsWith(query))
            best = 2;
        else if (best < 1 && word.contains(query))
            best = 1;
    }
    return best;
}

std::shared_ptr<EmojiDataset> &holder()
{
    static std::shared_ptr<EmojiDataset> dataset;
    return dataset;
}

} // namespace

QStringList splitEmojiKeywords(QStringView text)
{
    // "Cheerful | Cheery Face" becomes cheerful, cheery face, cheery, face. A part in Arabic or
    // Bengali letters has no runs of word characters and stays whole.
    QStringList words;
    for (QStringView rawPart : text.split(u" | ")) {
        const QString part = rawPart.toString().toLower().trimmed();
        if (part.isEmpty())
            continue;
        addWord(words, part);
        qsizetype start = -1;
        // The loop goes one step past the end, so a run that reaches the end of the part is closed
        // as well.
        for (qsizetype i = 0; i <= part.size(); ++i) {
            const bool inWord = i < part.size() && isWordCharacter(part[i]);
            if (inWord && start < 0) {
                start = i;
            } else if (!inWord && start >= 0) {
                if (start > 0 || i < part.size()) // the whole part is already there
                    addWord(words, part.mid(start, i - start));
                start = -1;
            }
        }
    }
    return words;
}

EmojiDataset::EmojiDataset(CatalogueSource source) : m_source(std::move(source)) {}

EmojiDataset &EmojiDataset::instance()
{
    auto &dataset = holder();
    // The dataset is made on first use but not loaded; that is left to ensureLoaded().
    if (!dataset)
        dataset = std::make_shared<EmojiDataset>();
    return *dataset;
}

void EmojiDataset::setInstance(std::shared_ptr<EmojiDataset> dataset)
{
    // With nullptr the holder is empty and the next instance() makes a new dataset. References and
    // entry pointers taken from the old one end with it once nobody else shares it.
    holder() = std::move(dataset);
}

void EmojiDataset::ensureLoaded()
{
    if (m_loaded)
        return;
    build(m_source());
    m_loaded = true;
}

const QList<const EmojiData *> &EmojiDataset::byCategory(EmojiCategory category) const
{
    // The enumeration value is the array index. The list for `recent` stays empty, as no catalogue
    // group maps to it.
    return m_byCategory[std::size_t(category)];
}

void EmojiDataset::build(const EmojiCatalogue &catalogue)
{
    const QHash<QString, QStringList> english = indexKeywords(catalogue.english);
    QList<std::pair<QString, QHash<QString, QStringList>>> localized;
    for (const EmojiKeywordSet &set : catalogue.localized) {
        localized.append({QString::fromUtf8(set.language), indexKeywords(set.rows)});
        // Noted even if none of its rows match an emoji; search() uses the list to decide whether
        // localized words are worth a lookup.
        m_localizedLanguages.append(localized.back().first);
    }
    const QHash<QString, CustomWords> custom = buildCustomKeywords();

    // Addresses handed out below must not move: reserve before appending.
    std::size_t total = 0;
    for (const EmojiCatalogueGroup &group : catalogue.groups)
        total += group.entries.size();
    // The total also counts groups and duplicates that are skipped below, so it is an upper bound
    // and push_back() never has to reallocate.
    m_all.reserve(total);

    for (const EmojiCatalogueGroup &group : catalogue.groups) {
        const std::optional<EmojiCategory> category = mapCategory(group.position);
        if (!category)
            continue;
        for (const EmojiCatalogueEntry &entry : group.entries) {
            const QString emoji = QString::fromUtf8(entry.emoji);
            // An emoji listed in several groups stays in the first one with a valid position.
            if (m_byEmoji.contains(emoji))
                continue;
            EmojiData data;
            data.emoji = emoji;
            data.name = QString::fromUtf8(entry.name);
            data.hasSkinTone = entry.hasSkinTone;
            for (const auto &[language, index] : localized) {
                const auto found = index.constFind(emoji);
                if (found != index.cend() && !found->isEmpty())
                    data.localizedKeywords.insert(language, *found);
            }
            const auto own = custom.constFind(emoji);
            if (own != custom.cend()) {
                for (const LanguageWords &entryWords : *own) {
                    const QString language = QString::fromLatin1(entryWords.language);
                    // This adds an empty list when the catalogue has no words for the language,
                    // and the kit's words fill it at once. Otherwise they follow the catalogue's
                    // words, without repeats.
                    QStringList &present = data.localizedKeywords[language];
                    if (present.isEmpty()) {
                        present = entryWords.words;
                        continue;
                    }
                    for (const QString &word : entryWords.words) {
                        if (!present.contains(word))
                            present.append(word);
                    }
                }
            }
            const auto englishWords = english.constFind(emoji);
            // Without an English row the display name supplies the words: "Grinning Face" gives
            // grinning face, grinning and face.
            data.keywords = englishWords != english.cend() ? *englishWords : splitEmojiKeywords(data.name);
            m_all.push_back(std::move(data));
            // The address is taken from the vector, since `data` has been moved from and ends with
            // this pass of the loop.
            const EmojiData *stored = &m_all.back();
            m_byCategory[std::size_t(*category)].append(stored);
            m_byEmoji.insert(stored->emoji, stored);
        }
    }
}

QList<const EmojiData *> EmojiDataset::search(const QString &query, const QLocale &locale) const
{
    if (!m_loaded)
        return {};
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return {};
    const QString language = corvane::l10n::languageCode(locale);
    const bool localized = m_localizedLanguages.contains(language) || customLanguages().contains(language);

    struct Scored {
        int score;
        int index;
    };
    std::vector<Scored> scored;
    for (int i = 0; i < int(m_all.size()); ++i) {
        const EmojiData &entry = m_all[std::size_t(i)];
        int score = wordScore(entry.keywords, q);
        // An equal English word already has the top score, so the localized words could not
        // improve it.
        if (score < 3 && localized) {
            const auto words = entry.localizedKeywords.constFind(language);
            if (words != entry.localizedKeywords.cend())
                score = std::max(score, wordScore(*words, q));
        }
        if (score > 0)
            scored.push_back({score, i});
    }
    // The entries were scored in catalogue order and the sort is stable, so equal scores keep that
    // order.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    QList<const EmojiData *> results;
    // The cut comes after the sort: of 200 matches, the 120 best remain, not the first 120 found.
    const std::size_t count = std::min<std::size_t>(scored.size(), kMaxResults);
    results.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i)
        results.append(&m_all[std::size_t(scored[i].index)]);
    return results;
}

} // namespace facetkit
