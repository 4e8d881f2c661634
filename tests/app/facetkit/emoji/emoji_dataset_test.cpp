/*
 * Tests the emoji dataset: how it turns a catalogue into entries with keywords, and how search
 * ranks them. A dataset gets its catalogue from a function that it calls on loading, so most tests
 * pass in small tables of their own with duplicates, gaps and extra languages. ensureLoaded() has
 * to come before any lookup, as an unloaded dataset finds nothing. The last test uses the built-in
 * catalogue instead and compares it with the Unicode emoji list.
 */
#include "app/facetkit/emoji/emoji_dataset.h"
#include "app/facetkit/emoji/skin_tone.h"

#include <QFile>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace facetkit;

namespace {

// A small catalogue: 😀 also listed (with other data) under animals, 🦄
// without English keywords, 👩‍🦲 with Russian words, and a "recent" group
// that the dataset must skip.
const EmojiCatalogueEntry kRecent[] = {{"⭐", "Star", false}};
const EmojiCatalogueEntry kSmileys[] = {
    {"😀", "Grinning Face", false},
    {"😄", "Grinning Face With Smiling Eyes", false},
    {"🙂", "Slightly Smiling Face", false},
    {"😸", "Grinning Cat", false},
    {"👩‍🦲", "Woman: Bald", true},
    {"👨‍🦰", "Man: Red Hair", true},
    {"👩‍🦰", "Woman: Red Hair", true},
};
// The repeated 😀 has another name and the opposite skin tone flag, so a test can see which listing
// was kept.
const EmojiCatalogueEntry kAnimals[] = {{"😀", "Duplicate Grin", true}, {"🦄", "Unicorn Face", false}};
// The number selects the category: 1 ends up under smileys and 2 under animals, while 0 is the
// recent group.
const EmojiCatalogueGroup kGroups[] = {{0, kRecent}, {1, kSmileys}, {2, kAnimals}};
// Keywords are separated by "|". The last row names 😀 a second time and must have no effect, as
// the first row for an emoji wins; 🦄 has no row at all.
const EmojiKeywordRow kEnglish[] = {
    {"😀", "face | grin | grinning face | nosmile"},
    {"😄", "face | smile | eye"},
    {"🙂", "face | smiley"},
    {"😸", "cat | smile"},
    {"👩‍🦲", "bald | woman"},
    {"👨‍🦰", "adult | man | red hair"},
    {"👩‍🦰", "adult | woman | red hair"},
    {"😀", "ignored | later row"},
};
const EmojiKeywordRow kRussian[] = {
    {"😀", "лицо | смех | Широкая Улыбка"},
    {"👩‍🦲", "лысая женщина"},
};
// A row with empty text, which must count as no Spanish words at all.
const EmojiKeywordRow kSpanish[] = {{"😄", ""}};
const EmojiKeywordSet kLocalized[] = {{"ru", kRussian}, {"es", kSpanish}};
const EmojiCatalogue kCatalogue{kGroups, kEnglish, kLocalized};

// Keeps the order of the entries, so comparing the lists also checks the ranking.
QStringList emojiOf(const QList<const EmojiData *> &entries)
{
    QStringList out;
    for (const EmojiData *e : entries)
        out.append(e->emoji);
    return out;
}

// Loads the small catalogue before each test and counts how often it is asked for. builds is
// declared before dataset because the dataset's function writes to it.
class EmojiDatasetTest : public ::testing::Test {
protected:
    void SetUp() override { dataset.ensureLoaded(); }

    int builds = 0;
    // The return type has to be written out: without it the lambda would return a copy of the
    // catalogue, and the reference handed on would point to a temporary.
    EmojiDataset dataset{[this]() -> const EmojiCatalogue & {
        ++builds;
        return kCatalogue;
    }};
};

TEST(EmojiKeywords, SplitIntoPartsAndTheirWords)
{
    // Each part is put in lower case and listed whole, followed by its single words when it has
    // more than one.
    EXPECT_EQ(splitEmojiKeywords(u"Grinning Face"), (QStringList{"grinning face", "grinning", "face"}));
    // The blank part is dropped, "flag: Germany" gives itself and its two words, and the last
    // "face" is left out because it is already listed.
    EXPECT_EQ(splitEmojiKeywords(u" Face |  | flag: Germany | face"),
              (QStringList{"face", "flag: germany", "flag", "germany"}));
    EXPECT_EQ(splitEmojiKeywords(u"Широкая Улыбка"), (QStringList{"широкая улыбка", "широкая", "улыбка"}));
    // Letters outside a-z and Cyrillic split a word.
    EXPECT_EQ(splitEmojiKeywords(u"cara sonriéndo"), (QStringList{"cara sonriéndo", "cara", "sonri", "ndo"}));
}

TEST_F(EmojiDatasetTest, BuildsTheCataloguesViewOnce)
{
    // SetUp() has loaded the dataset already, so this second call must not ask for the catalogue
    // again.
    dataset.ensureLoaded();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(dataset.loaded());

    // The first category that lists an emoji keeps it; "recent" holds none.
    EXPECT_EQ(emojiOf(dataset.byCategory(EmojiCategory::smileys)),
              (QStringList{"😀", "😄", "🙂", "😸", "👩‍🦲", "👨‍🦰", "👩‍🦰"}));
    EXPECT_EQ(emojiOf(dataset.byCategory(EmojiCategory::animals)), QStringList{"🦄"});
    EXPECT_TRUE(dataset.byCategory(EmojiCategory::recent).isEmpty());
    // Seven smileys and the unicorn; the star from the recent group and the second 😀 are not among
    // them.
    EXPECT_EQ(dataset.all().size(), 8u);
    const EmojiData *grin = dataset.byEmoji(QStringLiteral("😀"));
    ASSERT_NE(grin, nullptr);
    EXPECT_EQ(grin->name, QStringLiteral("Grinning Face"));
    EXPECT_FALSE(grin->hasSkinTone);
    // "grinning face" adds only "grinning" after itself, since "face" is there from the first
    // part. Nothing from the later row appears.
    EXPECT_EQ(grin->keywords, (QStringList{"face", "grin", "grinning face", "grinning", "nosmile"}));
    EXPECT_EQ(grin->localizedKeywords.value("ru"),
              (QStringList{"лицо", "смех", "широкая улыбка", "широкая", "улыбка"}));

    // Without English keywords, the words come from the name.
    EXPECT_EQ(dataset.byEmoji(QStringLiteral("🦄"))->keywords, (QStringList{"unicorn face", "unicorn", "face"}));

    // Languages without words are absent, not empty.
    EXPECT_FALSE(dataset.byEmoji(QStringLiteral("🦄"))->localizedKeywords.contains("ru"));
    EXPECT_FALSE(dataset.byEmoji(QStringLiteral("😄"))->localizedKeywords.contains("es"));

    // The kit's own words: catalogue words first, then hair, then person.
    const EmojiData *bald = dataset.byEmoji(QStringLiteral("👩‍🦲"));
    EXPECT_EQ(bald->localizedKeywords.value("fa"), (QStringList{"طاس", "کچل", "زن"}));
    EXPECT_EQ(bald->localizedKeywords.value("bn"), (QStringList{"টাক", "নারী", "মহিলা"}));
    EXPECT_EQ(bald->localizedKeywords.value("ru"), (QStringList{"лысая женщина", "лысая", "женщина"}));
    EXPECT_EQ(dataset.byEmoji(QStringLiteral("👨‍🦰"))->localizedKeywords.value("tr"),
              (QStringList{"kızıl saç", "kızıl", "saç", "adam", "erkek"}));
}

// Each emoji is ranked by its best keyword, and equal ranks keep the catalogue's order. English
// words are searched in every language, so "red" works in Turkish, but words of another language
// count only in that language, whatever the region: "смех" is found for ru_UA and not for en.
TEST_F(EmojiDatasetTest, SearchRanksExactThenPrefixThenInside)
{
    const QLocale en(QStringLiteral("en"));
    // "grin" finds only 😀 although two other names begin with "Grinning": once an emoji has
    // English keywords, its name is not searched.
    struct Case {
        const char *query;
        const char *locale;
        QStringList expected;
    } cases[] = {
        // "smile" (3: 😄 and 😸 in catalogue order), "smiley" (2), "nosmile" (1).
        {"smile", "en", {"😄", "😸", "🙂", "😀"}},
        {"  SMILE ", "en", {"😄", "😸", "🙂", "😀"}},
        {"smil", "en", {"😄", "🙂", "😸", "😀"}},
        {"grin", "en", {"😀"}},
        {"смех", "ru", {"😀"}},
        {"смех", "en", {}},
        {"смех", "ru_UA", {"😀"}},
        {"kızıl", "tr", {"👨‍🦰", "👩‍🦰"}},
        {"kızıl", "en", {}},
        {"red", "tr", {"👨‍🦰", "👩‍🦰"}},
        {"   ", "en", {}},
        {"", "en", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(emojiOf(dataset.search(QString::fromUtf8(c.query), QLocale(QString::fromLatin1(c.locale)))),
                  c.expected)
            << c.query << " / " << c.locale;
    }
    EmojiDataset unloaded([]() -> const EmojiCatalogue & { return kCatalogue; });
    // Searching does not load the catalogue by itself; it just comes back empty.
    EXPECT_TRUE(unloaded.search(QStringLiteral("smile"), en).isEmpty());
}

TEST(EmojiDataset, LanguageCodesAndTheResultCap)
{
    // 130 emoji that all match "a" equally: the first 120 in catalogue order.
    static std::vector<std::string> texts;
    static std::vector<EmojiCatalogueEntry> entries;
    static std::vector<EmojiKeywordRow> rows;
    static const EmojiKeywordRow hebrew[] = {{"\xF0\x9F\x85\xB0", "aleph"}};
    // The tables are static, so they are filled only once even if the test is repeated in the same
    // process.
    if (entries.empty()) {
        texts.reserve(130);
        for (int i = 0; i < 130; ++i) {
            // Gives 130 different code points: 26 in a row, then the next 26 at 0x100 further on.
            // For i = 27 that is 0x1F170 + 1 + 0x100 = 0x1F271.
            const char32_t cp = 0x1F170 + char32_t(i % 26) + char32_t(i / 26) * 0x100;
            texts.push_back(QString::fromUcs4(&cp, 1).toStdString());
        }
        // The rows keep pointers to the characters inside texts, so they are made in a second
        // loop, when texts no longer grows and its strings stay where they are.
        for (const std::string &t : texts) {
            entries.push_back({t.c_str(), "A", false});
            rows.push_back({t.c_str(), "um"});
        }
    }
    const EmojiCatalogueGroup groups[] = {{8, entries}};
    static const EmojiKeywordSet localized[] = {{"pt", rows}, {"he", hebrew}};
    // There are no English keywords, so each entry falls back on its name, "A", which becomes "a"
    // and makes all 130 match equally.
    const EmojiCatalogue catalogue{groups, {}, localized};
    EmojiDataset dataset([&]() -> const EmojiCatalogue & { return catalogue; });
    dataset.ensureLoaded();
    const auto hits = dataset.search(QStringLiteral("a"), QLocale(QStringLiteral("en")));
    ASSERT_EQ(hits.size(), EmojiDataset::kMaxResults);
    EXPECT_EQ(hits.front(), &dataset.all()[0]);
    EXPECT_EQ(hits.back(), &dataset.all()[119]);

    // "pt_BR" is Portuguese; "iw" is the old code of Hebrew.
    EXPECT_EQ(dataset.search(QStringLiteral("aleph"), QLocale(QStringLiteral("iw"))).size(), 1);
    // Hebrew words must not leak into a Portuguese search, just as the Portuguese "um" below is
    // unknown in English.
    EXPECT_EQ(dataset.search(QStringLiteral("aleph"), QLocale(QStringLiteral("pt_BR"))).size(), 0);
    EXPECT_EQ(dataset.search(QStringLiteral("um"), QLocale(QStringLiteral("pt_BR"))).size(), EmojiDataset::kMaxResults);
    EXPECT_EQ(dataset.search(QStringLiteral("um"), QLocale(QStringLiteral("en"))).size(), 0);
}

// The catalogue compiled into the program, checked against the file it was
// made from: every category has emoji, and every emoji said to take a tone
// gives, with each tone, a sequence the file lists as fully qualified.
TEST(EmojiDataset, BuiltInCatalogueTonesAreRealEmoji)
{
    QFile file(QStringLiteral(CORVANE_UNICODE_EMOJI_DIR "/emoji-test.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QSet<QString> fullyQualified;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // The text starts at the semicolon so that lines marked unqualified or minimally-qualified
        // do not match.
        if (line.startsWith(u'#') || !line.contains(QStringLiteral("; fully-qualified")))
            continue;
        QList<char32_t> cps;
        // The code points stand in hex before the first semicolon, separated by spaces; a sequence
        // of several becomes one string.
        for (const QString &hex : line.section(u';', 0, 0).split(u' ', Qt::SkipEmptyParts))
            cps.append(char32_t(hex.toUInt(nullptr, 16)));
        fullyQualified.insert(QString::fromUcs4(cps.constData(), cps.size()));
    }
    // Guards against a file that was read but not understood; with an empty set the checks below
    // would fail for the wrong reason.
    ASSERT_GT(fullyQualified.size(), 3000);

    EmojiDataset dataset;
    dataset.ensureLoaded();
    for (EmojiCategory category : kEmojiCategories) {
        // The recent group is skipped on loading, so it is the one category that may be empty.
        if (category != EmojiCategory::recent) {
            EXPECT_FALSE(dataset.byCategory(category).isEmpty()) << toString(category).toStdString();
        }
    }
    // Counted so that the test cannot pass without having checked any tone.
    int toned = 0;
    for (const EmojiData &entry : dataset.all()) {
        EXPECT_TRUE(fullyQualified.contains(entry.emoji)) << entry.name.toStdString();
        if (!entry.hasSkinTone)
            continue;
        ++toned;
        for (SkinTone tone : kSkinTones) {
            if (tone != SkinTone::none) {
                EXPECT_TRUE(fullyQualified.contains(applySkinTone(entry.emoji, tone)))
                    << entry.name.toStdString() << " " << toString(tone).toStdString();
            }
        }
    }
    EXPECT_GT(toned, 0);
}

} // namespace
