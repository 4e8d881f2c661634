// Checks over the Arabic, Persian, Turkish and Bengali catalog sources: what
// the translators must keep (values, marks, fixed texts, plural forms) and
// that nothing was left in English by mistake.

#include "app/generated/app_localizations.h"
#include "platform/core/json.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

using corvane::lookupAppLocalizations;
using platform::Json;

namespace {

// The languages under test. Checks that concern writing direction or spelling name their own
// subset instead.
const QStringList kLanguages = {"ar", "fa", "tr", "bn"};

// These characters are invisible or hard to tell apart in an editor, so the tests refer to them by
// code point.
constexpr char16_t kObjectReplacement = 0xFFFC;
constexpr char16_t kLeftToRightMark = 0x200E;
constexpr char16_t kZeroWidthNonJoiner = 0x200C;
constexpr char16_t kRightToLeftMark = 0x200F;

// Texts that must read exactly as in English in every language.
const QSet<QString> kSameAsEnglish = {"spellCloseTooltip", "languageEnglish"};

// One parsed catalog file. The entries sit in a vector and not a map so that they keep the order
// in which the parser hands them over, which the first test compares between languages. A plain
// text is stored as a single form under the empty category name.
struct Catalog {
    QString locale;
    // Every text of a key: one for a plain text, one per form for a plural.
    std::vector<std::pair<QString, std::map<QString, QString>>> entries;

    const std::map<QString, QString> &forms(const QString &key) const
    {
        // A linear search is enough for a few hundred keys. An unknown key gives a reference to a
        // shared empty map, which is static so that it outlives the call; callers therefore see no
        // forms rather than an error.
        for (const auto &[k, f] : entries) {
            if (k == key)
                return f;
        }
        static const std::map<QString, QString> none;
        return none;
    }
    QString text(const QString &key) const
    {
        // Only a plain text has a form under the empty category, so a plural key gives an empty
        // string here, just as an unknown key does. Use forms() for plurals.
        const auto &f = forms(key);
        const auto it = f.find(QString());
        return it == f.end() ? QString() : it->second;
    }
};

Catalog loadCatalog(const QString &language)
{
    QFile file(QStringLiteral(CORVANE_FIXTURES_DIR "/../../src/app/l10n/app_%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly)) {
        // The failure is recorded and an empty catalog returned. The callers cache that result, so
        // later tests in the same process see the empty catalog too.
        ADD_FAILURE() << "cannot open " << file.fileName().toStdString();
        return {};
    }
    const Json root = platform::parseJson(file.readAll());
    Catalog catalog;
    for (const auto &[key, value] : root.items()) {
        // This check must come before the one for metadata, because the locale key also starts
        // with @ and would be skipped with it.
        if (key == "@@locale") {
            catalog.locale = platform::fromStd(value.get<std::string>());
            continue;
        }
        if (key.starts_with('@'))
            continue; // metadata, English only
        std::map<QString, QString> forms;
        // A plain string becomes one form with an empty category. An object such as {"one": …,
        // "other": …} becomes one form per category.
        if (value.is_string()) {
            forms[QString()] = platform::fromStd(value.get<std::string>());
        } else {
            for (const auto &[category, text] : value.items())
                forms[platform::fromStd(category)] = platform::fromStd(text.get<std::string>());
        }
        catalog.entries.emplace_back(platform::fromStd(key), std::move(forms));
    }
    return catalog;
}

const Catalog &english()
{
    // Loaded on first use and kept for the rest of the process, so the tests share one copy.
    static const Catalog catalog = loadCatalog("en");
    return catalog;
}

const Catalog &catalogFor(const QString &language)
{
    // Tests hold references into this cache while other languages are being loaded. That works
    // because inserting into a std::map does not move its existing elements; a container that
    // relocates them would leave those references dangling.
    static std::map<QString, Catalog> cache;
    auto it = cache.find(language);
    if (it == cache.end())
        it = cache.emplace(language, loadCatalog(language)).first;
    return it->second;
}

// Collects the names of the {name} values in a text. The result is a set, so a translation may
// reorder or repeat values and still compare equal: "{a} of {b}" and "{b}: {a}, {a}" both give a
// and b.
QSet<QString> placeholders(QString text)
{
    // Doubled braces are removed first so that they are not taken for a value: "{{x}} {count}"
    // becomes "x {count}" and gives just count.
    text.remove(QStringLiteral("{{")).remove(QStringLiteral("}}"));
    static const QRegularExpression re(QStringLiteral("\\{(\\w+)\\}"));
    QSet<QString> names;
    for (const auto &m : re.globalMatch(text))
        names.insert(m.captured(1));
    return names;
}

bool isLatinLetter(QChar c)
{
    // Digits, punctuation and the null character belong to no Latin script, so they give false.
    return c.script() == QChar::Script_Latin;
}

// The first letter from position `from` in direction `step` (dots, dashes,
// digits and spaces skipped), or a null character.
QChar nearestLetter(const QString &text, qsizetype from, int step)
{
    // The search starts beside the given position, not on it. For a mark at index 0 followed by
    // ".cvf", a step of +1 passes the dot and returns the c.
    for (qsizetype i = from + step; i >= 0 && i < text.size(); i += step) {
        if (text[i].isLetter())
            return text[i];
    }
    return {};
}

std::string keyList(const QStringList &keys)
{
    return keys.join(QStringLiteral(", ")).toStdString();
}

TEST(TranslationsI, CoverEveryEnglishKeyInTheSameOrder)
{
    QStringList englishKeys;
    for (const auto &entry : english().entries)
        englishKeys << entry.first;
    // The exact count is pinned, so adding or removing an English key means changing this number
    // too. It also stops the test if the English catalog came back empty.
    ASSERT_EQ(englishKeys.size(), 458);
    for (const QString &language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        const Catalog &catalog = catalogFor(language);
        // The locale written inside the file must agree with the language in its file name.
        EXPECT_EQ(catalog.locale, language);
        QStringList keys;
        for (const auto &entry : catalog.entries)
            keys << entry.first;
        // Comparing whole lists catches a missing key, an extra key and a changed order in one
        // check.
        EXPECT_EQ(keys, englishKeys);
    }
}

TEST(TranslationsI, NoTextIsLeftInEnglish)
{
    for (const QString &language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        QStringList leftInEnglish;
        for (const auto &[key, forms] : catalogFor(language).entries) {
            if (kSameAsEnglish.contains(key))
                continue;
            const auto &englishForms = english().forms(key);
            for (const auto &[category, text] : forms) {
                // Each form is compared with every English form, not just the one of the same
                // category, because the categories differ: an Arabic "two" form has no English
                // partner but could still hold a copied English text.
                for (const auto &[unused, englishText] : englishForms) {
                    if (text == englishText)
                        leftInEnglish << key;
                }
            }
        }
        EXPECT_TRUE(leftInEnglish.isEmpty()) << "byte-equal to English: " << keyList(leftInEnglish);
        // The two keys skipped above are pinned to their exact text here, so the exemption does
        // not leave them unchecked.
        EXPECT_EQ(catalogFor(language).text("spellCloseTooltip"), QStringLiteral("Esc"));
        EXPECT_EQ(catalogFor(language).text("languageEnglish"), QStringLiteral("English"));
    }
}

TEST(TranslationsI, KeepEveryValueThatEnglishInserts)
{
    for (const QString &language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        QStringList wrong;
        for (const auto &[key, forms] : catalogFor(language).entries) {
            const auto &englishForms = english().forms(key);
            // One side with several forms is enough to skip the key. A Persian plural with its
            // single form is skipped as well when the English text has two.
            if (englishForms.size() != 1 || forms.size() != 1)
                continue; // plural texts: some forms spell the count out
            if (placeholders(forms.begin()->second) != placeholders(englishForms.begin()->second))
                wrong << key;
        }
        EXPECT_TRUE(wrong.isEmpty()) << "values differ from English: " << keyList(wrong);
    }
}

TEST(TranslationsI, FixedTextsAreExact)
{
    // Each language is listed under its own name in its own script, so the expected text is the
    // same in all catalogs.
    const std::map<QString, QString> languageNames = {
        {"languageArabic", "العربية"},   {"languageBengali", "বাংলা"},     {"languageEnglish", "English"},
        {"languageFrench", "Français"},  {"languagePersian", "فارسی"},    {"languagePortuguese", "Português"},
        {"languageRussian", "Русский"}, {"languageSpanish", "Español"}, {"languageTurkish", "Türkçe"},
    };
    using Forms = std::map<QString, QString>;
    // For each language the first set of forms belongs to pinWipeAttempts and the second to
    // dropUnlockTitle. The sets differ in size even within one language: the Arabic attempts need
    // five forms, while the title has a common text for all counts but one and two.
    const std::map<QString, std::pair<Forms, Forms>> plurals = {
        {"ar",
         {{{"one", "محاولة واحدة"}, {"two", "محاولتان"}, {"few", "{count} محاولات"}, {"many", "{count} محاولة"},
           {"other", "{count} محاولة"}},
          {{"one", "تم استلام ملف"}, {"two", "تم استلام ملفين"}, {"other", "تم استلام ملفات"}}}},
        {"bn",
         {{{"one", "{count}টি চেষ্টা"}, {"other", "{count}টি চেষ্টা"}},
          {{"one", "ফাইল পাওয়া গেছে"}, {"other", "ফাইলগুলি পাওয়া গেছে"}}}},
        {"fa", {{{"other", "{count} تلاش"}}, {{"one", "فایل دریافت شد"}, {"other", "فایلها دریافت شدند"}}}},
        {"tr", {{{"other", "{count} deneme"}}, {{"one", "Dosya alındı"}, {"other", "Dosyalar alındı"}}}},
    };
    for (const QString &language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        const Catalog &catalog = catalogFor(language);
        for (const auto &[key, name] : languageNames)
            EXPECT_EQ(catalog.text(key), name) << key.toStdString();
        // Comparing whole maps also checks the categories, so a surplus or missing form fails even
        // if the remaining texts are right.
        EXPECT_EQ(catalog.forms("pinWipeAttempts"), plurals.at(language).first);
        EXPECT_EQ(catalog.forms("dropUnlockTitle"), plurals.at(language).second);
    }
}

TEST(TranslationsI, ProductNamesStayAsTheyAre)
{
    for (const QString &language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        QStringList lost;
        for (const auto &[key, forms] : english().entries) {
            for (const QString &name : {QStringLiteral("Corvane"), QStringLiteral("Talvin Chat"), QStringLiteral("Retyvo")}) {
                // The English text decides whether a name is expected. Where it holds one, the
                // translation must contain the same spelling, and a loss is listed as key/name.
                if (forms.begin()->second.contains(name) && !catalogFor(language).text(key).contains(name))
                    lost << key + u'/' + name;
            }
        }
        EXPECT_TRUE(lost.isEmpty()) << keyList(lost);
    }
}

// Arabic counts choose among five forms; Persian and Turkish have one form for
// every count; the count is always written in ASCII digits.
TEST(TranslationsI, PluralTextsChooseTheirFormByCount)
{
    struct Case {
        const char *language;
        int count;
        const char *attempts;
    };
    // The Arabic counts sit at the borders of the rule, which looks at the last two digits: 3 and
    // 10 take "few", 11 and 99 take "many", and 103 takes "few" again because 103 % 100 is 3. 0
    // and 100 use "other", whose text here equals "many". The forms for 1 and 2 spell the number
    // out and show no digit.
    const Case cases[] = {
        {"ar", 0, "0 محاولة"},     {"ar", 1, "محاولة واحدة"},  {"ar", 2, "محاولتان"},     {"ar", 3, "3 محاولات"},
        {"ar", 10, "10 محاولات"},  {"ar", 11, "11 محاولة"},    {"ar", 99, "99 محاولة"},   {"ar", 100, "100 محاولة"},
        {"ar", 103, "103 محاولات"}, {"fa", 0, "0 تلاش"},        {"fa", 1, "1 تلاش"},        {"fa", 2, "2 تلاش"},
        {"fa", 15, "15 تلاش"},      {"tr", 1, "1 deneme"},      {"tr", 2, "2 deneme"},      {"tr", 21, "21 deneme"},
        {"bn", 1, "1টি চেষ্টা"},     {"bn", 5, "5টি চেষ্টা"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        // This goes through the generated classes and not the JSON, so it covers both the choice
        // of the form and the insertion of the number.
        EXPECT_EQ(lookupAppLocalizations(QString::fromLatin1(c.language))->pinWipeAttempts(c.count),
                  QString::fromUtf8(c.attempts));
    }

    struct DropCase {
        const char *language;
        int count;
        const char *title;
    };
    // The titles show no number, so just the choice of form is visible. Arabic 0, 5 and 12 share
    // one title, and Turkish 21 takes the plural title because the singular is for 1 itself, not
    // for numbers ending in 1.
    const DropCase drops[] = {
        {"ar", 1, "تم استلام ملف"},   {"ar", 2, "تم استلام ملفين"},  {"ar", 0, "تم استلام ملفات"},
        {"ar", 5, "تم استلام ملفات"}, {"ar", 12, "تم استلام ملفات"}, {"fa", 1, "فایل دریافت شد"},
        {"fa", 3, "فایلها دریافت شدند"}, {"tr", 1, "Dosya alındı"},   {"tr", 21, "Dosyalar alındı"},
        {"bn", 1, "ফাইল পাওয়া গেছে"}, {"bn", 2, "ফাইলগুলি পাওয়া গেছে"},
    };
    for (const DropCase &c : drops) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        EXPECT_EQ(lookupAppLocalizations(QString::fromLatin1(c.language))->dropUnlockTitle(c.count),
                  QString::fromUtf8(c.title));
    }
}

TEST(TranslationsI, ObjectReplacementOnlyWhereTheCompanionNameGoes)
{
    for (const QString &language : kLanguages) {
        SCOPED_TRACE(language.toStdString());
        QStringList wrong;
        for (const auto &[key, forms] : catalogFor(language).entries) {
            // The character must occur exactly once in the one text that has a place for it and
            // not at all elsewhere, so a second copy is as wrong as a missing one.
            const int want = key == QLatin1String("chatEmptyLinkTalvin") ? 1 : 0;
            for (const auto &[category, text] : forms) {
                if (text.count(kObjectReplacement) != want)
                    wrong << key;
            }
        }
        EXPECT_TRUE(wrong.isEmpty()) << keyList(wrong);
    }
}

// In right-to-left text a Latin part that starts or ends with neutral
// characters (".cvf", "-----BEGIN …-----") needs a left-to-right mark, or its
// dots and dashes land on the wrong side.
TEST(TranslationsI, LeftToRightMarksSitBeforeTheLatinParts)
{
    const QString lrm(kLeftToRightMark);
    for (const QString &language : {QStringLiteral("ar"), QStringLiteral("fa")}) {
        SCOPED_TRACE(language.toStdString());
        const Catalog &catalog = catalogFor(language);
        for (const char *key : {"encryptFileMessage", "encryptFileMessageSelf"})
            EXPECT_TRUE(catalog.text(key).contains(lrm + ".cvf ")) << key;
        // These lines have neutral dashes at both ends, so they need a mark on both sides; with
        // only the first, the closing dashes could take the direction of the surrounding text.
        const QString details = catalog.text("notSecretMessageDetails");
        EXPECT_TRUE(details.contains(lrm + "-----BEGIN SECRET MESSAGE V1-----" + lrm));
        EXPECT_TRUE(details.contains(lrm + "-----END SECRET MESSAGE V1-----" + lrm));

        // Every mark touches a Latin part: it is there for one, not stray.
        QStringList stray;
        for (const auto &[key, forms] : catalog.entries) {
            for (const auto &[category, text] : forms) {
                for (qsizetype i = text.indexOf(lrm); i >= 0; i = text.indexOf(lrm, i + 1)) {
                    // A mark may stand before or after its Latin part, so one Latin neighbour is
                    // enough. Punctuation, digits and spaces in between are skipped by
                    // nearestLetter().
                    if (!isLatinLetter(nearestLetter(text, i, -1)) && !isLatinLetter(nearestLetter(text, i, +1)))
                        stray << key;
                }
            }
        }
        EXPECT_TRUE(stray.isEmpty()) << keyList(stray);
    }
    // Turkish and Bengali are written left to right, so their texts have no use for the mark.
    for (const QString &language : {QStringLiteral("tr"), QStringLiteral("bn")}) {
        for (const auto &[key, forms] : catalogFor(language).entries) {
            for (const auto &[category, text] : forms)
                EXPECT_FALSE(text.contains(lrm)) << language.toStdString() << " " << key.toStdString();
        }
    }
}

// A label takes the direction of its text's first strong character, so an
// Arabic or Persian text (each of its lines) must not start with a Latin part
// or with a value that may be Latin; where the language puts one first, a
// right-to-left mark leads the line.
TEST(TranslationsI, RightToLeftTextsStartRightToLeft)
{
    // The English file is parsed again in raw form because loadCatalog() drops the metadata, and
    // the argument types needed below are found only there.
    QFile file(QStringLiteral(CORVANE_FIXTURES_DIR "/../../src/app/l10n/app_en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json root = platform::parseJson(file.readAll());
    // These texts are exempt because they are written in left-to-right scripts in every catalog.
    // The names of Arabic and Persian are not in the list, since they start right to left by
    // themselves.
    const QSet<QString> fixed = {"spellCloseTooltip", "languageBengali", "languageEnglish", "languageFrench",
                                 "languagePortuguese", "languageRussian", "languageSpanish", "languageTurkish"};
    for (const QString &language : {QStringLiteral("ar"), QStringLiteral("fa")}) {
        SCOPED_TRACE(language.toStdString());
        QStringList leftToRight;
        for (const auto &[key, forms] : catalogFor(language).entries) {
            if (fixed.contains(key))
                continue;
            // A key without metadata or arguments falls back to an empty object, so its text is
            // checked as it stands.
            const Json args = root.value("@" + key.toStdString(), Json::object()).value("args", Json::object());
            for (const auto &[category, text] : forms) {
                // Counts become digits; any other value may be a Latin word.
                QString sample = text;
                // Stand in for real values: a text "{count} …" becomes "7 …", and as a digit is
                // not a strong character the scan goes on to the next letter. A text "{name} …"
                // becomes "Word …" and is reported, unless a right-to-left mark comes first.
                for (auto it = args.begin(); it != args.end(); ++it) {
                    sample.replace(u'{' + platform::fromStd(it.key()) + u'}',
                                   it.value() == "int" ? QStringLiteral("7") : QStringLiteral("Word"));
                }
                for (const QString &line : sample.split(u'\n')) {
                    for (QChar c : line) {
                        // The first strong character settles the line. A right-to-left mark counts
                        // as DirR and ends the scan without a report, while a left-to-right mark
                        // counts as DirL and is reported like a Latin letter.
                        const QChar::Direction d = c.direction();
                        if (d == QChar::DirL)
                            leftToRight << key;
                        if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL)
                            break;
                    }
                }
            }
        }
        EXPECT_TRUE(leftToRight.isEmpty()) << "a line starts left to right: " << keyList(leftToRight);
    }
    for (const QString &language : {QStringLiteral("tr"), QStringLiteral("bn")}) {
        for (const auto &[key, forms] : catalogFor(language).entries) {
            for (const auto &[category, text] : forms)
                EXPECT_FALSE(text.contains(kRightToLeftMark)) << language.toStdString() << " " << key.toStdString();
        }
    }
}

TEST(TranslationsI, PersianSpellingKeepsItsJoinersAndLetters)
{
    const Catalog &persian = catalogFor("fa");
    // A non-joiner only ever sits inside a word.
    for (const auto &[key, forms] : persian.entries) {
        for (const auto &[category, text] : forms) {
            for (qsizetype i = text.indexOf(kZeroWidthNonJoiner); i >= 0; i = text.indexOf(kZeroWidthNonJoiner, i + 1)) {
                // The bounds are tested first, so the neighbours are read only when they exist.
                // Two non-joiners in a row fail too, since the character itself is not a letter.
                EXPECT_TRUE(i > 0 && i + 1 < text.size() && text[i - 1].isLetter() && text[i + 1].isLetter())
                    << key.toStdString();
            }
        }
    }
    // A few words are pinned with the non-joiner written as an escape, because the loop above
    // would also pass if the character had been dropped from the text altogether.
    EXPECT_EQ(persian.text("infoMessages"), QStringLiteral("پیام\u200cها"));
    EXPECT_EQ(persian.text("tabChats"), QStringLiteral("گفت\u200cوگوها"));
    EXPECT_TRUE(persian.text("deleteProfileMessage").contains(QStringLiteral("می\u200cشوند")));

    // Persian letters, not their Arabic look-alikes (the Arabic language name aside).
    for (const auto &[key, forms] : persian.entries) {
        if (key == QLatin1String("languageArabic"))
            continue;
        // U+064A and U+0643 are the Arabic yeh and kaf. Persian has its own code points for these
        // letters, U+06CC and U+06A9, which look nearly the same but do not match in a search.
        for (const auto &[category, text] : forms)
            EXPECT_FALSE(text.contains(u'\u064A') || text.contains(u'\u0643')) << key.toStdString();
    }

    for (const QString &language : {QStringLiteral("ar"), QStringLiteral("tr"), QStringLiteral("bn")}) {
        for (const auto &[key, forms] : catalogFor(language).entries) {
            for (const auto &[category, text] : forms)
                EXPECT_FALSE(text.contains(kZeroWidthNonJoiner)) << language.toStdString() << " " << key.toStdString();
        }
    }
}

// Persian writes the numbers of its own sentences in Persian digits (not the
// Arabic-Indic look-alikes); digits inside Latin names such as "BIP-39" stay
// ASCII, and so do values. The other languages use ASCII digits only.
TEST(TranslationsI, PersianWritesItsNumbersInPersianDigits)
{
    // The range U+06F0 to U+06F9 holds the Persian digits. The Arabic-Indic ones start at U+0660
    // and fall outside it, though isDigit() accepts both.
    auto persianDigit = [](QChar c) { return c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9; };
    auto asciiDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    static const QRegularExpression value(QStringLiteral("\\{\\w+\\}"));
    // The pattern needs at least one letter among the letters, digits and hyphens: "BIP-39" is
    // removed whole, while a bare "12" stays and is checked.
    static const QRegularExpression latinName(QStringLiteral("[A-Za-z0-9-]*[A-Za-z][A-Za-z0-9-]*"));
    for (const QString &language : kLanguages) {
        const bool persian = language == QLatin1String("fa");
        QStringList wrong;
        for (const auto &[key, forms] : catalogFor(language).entries) {
            for (const auto &[category, text] : forms) {
                // What is left is the sentence's own wording, without values and Latin names. It
                // works on a copy because remove() changes the string in place.
                const QString constant = QString(text).remove(value).remove(latinName);
                for (QChar c : constant) {
                    if (c.isDigit() && !(persian ? persianDigit(c) : asciiDigit(c)))
                        wrong << key;
                }
            }
        }
        // A key is added once per wrong digit, so a text with "24" in the wrong digits would be
        // listed twice.
        wrong.removeDuplicates();
        EXPECT_TRUE(wrong.isEmpty()) << language.toStdString() << ": " << keyList(wrong);
    }
    const auto fa = lookupAppLocalizations(QStringLiteral("fa"));
    // The 12 is part of the sentence and appears in Persian digits, whereas the 7 is passed in as
    // a value and stays ASCII at the end of the same text.
    EXPECT_TRUE(fa->seedNeed12Words(7).contains(QStringLiteral("۱۲")));
    EXPECT_TRUE(fa->seedNeed12Words(7).endsWith(QStringLiteral(": 7")));
    EXPECT_TRUE(fa->seedImportHint().contains(QStringLiteral("BIP-39")));
    EXPECT_EQ(fa->pinWipeAttempts(15), QStringLiteral("15 تلاش"));
}

// The duress PIN code wipes everything: its name must not read as a spare
// code for emergencies, the word these languages first used for it.
TEST(TranslationsI, DuressKeysNeverSayEmergency)
{
    // Turkish has no entry here, so this check covers just the three languages listed.
    const std::map<QString, QString> emergency = {
        {"ar", QStringLiteral("طوارئ")},
        {"bn", QStringLiteral("জরুরি")},
        {"fa", QStringLiteral("اضطرار")},
    };
    for (const auto &[language, word] : emergency) {
        SCOPED_TRACE(language.toStdString());
        int duressKeys = 0;
        for (const auto &[key, forms] : catalogFor(language).entries) {
            // Leaving out the first letter matches both "duress" at the start of a key and
            // "Duress" in the middle of one.
            if (!key.contains(QLatin1String("uress")))
                continue;
            ++duressKeys;
            EXPECT_FALSE(forms.begin()->second.contains(word)) << key.toStdString();
        }
        // A lower bound keeps the test from passing on nothing if the keys are renamed, and still
        // lets new ones be added.
        EXPECT_GE(duressKeys, 11);
    }
}

} // namespace
