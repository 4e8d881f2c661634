#include "plugins/lexcheck/hunspell_spell_checker.h"
#include "plugins/lexcheck/lexcheck_plugin.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace lexcheck;
using platform::MethodCall;
using testing_support::runSync;

// These run against the system's hunspell dictionaries, which the install
// script puts in place.
namespace {

struct Word {
    qint64 start;
    qint64 end;
    QStringList suggestions;
};

QList<Word> check(const QString &text, const QVariant &language)
{
    // Kept for the whole run: the dictionaries load once.
    static LexcheckPlugin *const plugin = new LexcheckPlugin(
        std::make_shared<SpellCheckThread>([] { return std::make_unique<HunspellSpellChecker>(); }));
    QVariantMap arguments{{"text", text}};
    if (language.isValid())
        arguments.insert("language", language);
    QList<Word> words;
    for (const QVariant &item : runSync(plugin->handle(MethodCall{"check", arguments})).toList()) {
        const QVariantMap entry = item.toMap();
        words.append(Word{entry.value("start").toLongLong(), entry.value("end").toLongLong(),
                          entry.value("suggestions").toStringList()});
    }
    return words;
}

QStringList flaggedWords(const QString &text, const QVariant &language)
{
    QStringList flagged;
    for (const Word &w : check(text, language))
        flagged.append(text.mid(w.start, w.end - w.start));
    return flagged;
}

} // namespace

TEST(HunspellSpellChecker, FlagsMisspellingsInEveryLanguageWithADictionary)
{
    struct Case {
        const char *language;
        QString text;
        QStringList flagged;
    };
    const Case cases[] = {
        {"en", "I saw teh cat and it was fine.", {"teh"}},
        {"en-US", "Recieve the parcel today", {"Recieve"}},
        {"ru", "Привет, как дила? Всё хорошо.", {"дила"}},
        {"es", "Hola, ¿cómo estás? Muy bein.", {"bein"}},
        {"fr", "Bonjour, je suis très hereux.", {"hereux"}},
        {"pt", "Olá, tudo bem? Obrigadoo.", {"Obrigadoo"}},
        {"pt-PT", "Olá, tudo bem? Obrigadoo.", {"Obrigadoo"}},
        {"tr", "Merhaba, Teşekür ederim.", {"Teşekür"}},
        {"ar", "مرحبا بكم في البرنامج كتابب", {"كتابب"}},
        {"bn", "আমি গান গাই ক্ষখগ", {"ক্ষখগ"}},
        // Words of another script are judged by that script's dictionary:
        // a correct Russian word in an English request is fine, a correct
        // English word in a Russian one too.
        {"en", "The word привет means hello", {}},
        {"ru", "Слово hello значит привет", {}},
        // Numbers, digits inside tokens and punctuation are not words.
        {"en", "Call 555-1234 at 10am, code A1B2 :) 3.14", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flaggedWords(c.text, QString::fromLatin1(c.language)), c.flagged) << c.language << " " << c.text.toStdString();
}

TEST(HunspellSpellChecker, LeavesLinksAddressesPathsAndCodeAlone)
{
    // Each text holds misspelt words inside what is not prose; only the
    // listed ones are prose and flagged.
    struct Case {
        QString text;
        QStringList flagged;
    };
    const Case cases[] = {
        {"see https://example.org teh", {"teh"}},
        {"see HTTPS://exampel.org/pathh?q=wrld#anker and (https://exampel.net).", {}},
        {"visit www.exampel.com or exampel.org/docs or mail.exampel.co.uk today", {}},
        {"write to jonh.doe@exampel.com or @jonh_doe", {}},
        {"my key cv1qqxyzq8hw3ksa and cv:cv1qqxyz or cvshare:abcdefgh", {}},
        {"open /usr/shre/docs, ~/Documnets/fiel.txt or C:\\Usres\\Publc", {}},
        {"snake_caes, ab12cd and wrld2", {}},
        {"run `git statsu` then ```\nmake instal\n``` and teh", {"teh"}},
        // Links being typed, before their first slash or second dot.
        {"see https:", {}},
        {"see HTTPS:", {}},
        {"go to www.", {}},
        // An open code span is still being typed.
        {"type `teh cmmand", {}},
        // Words before a colon or a full stop stay words.
        {"list: teh and wrld.", {"teh", "wrld"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flaggedWords(c.text, "en"), c.flagged) << c.text.toStdString();
}

TEST(HunspellSpellChecker, SuggestsAndRechecksInTheWordsOwnLanguage)
{
    const QList<Word> teh = check("teh", "en");
    ASSERT_EQ(teh.size(), 1);
    EXPECT_EQ(teh[0].suggestions.value(0), QStringLiteral("the"));

    // A misspelt Russian word in an English request: flagged, and its
    // suggestions come from the Russian dictionary.
    const QString text = QStringLiteral("I said превет to her");
    const QList<Word> russian = check(text, "en");
    ASSERT_EQ(russian.size(), 1);
    EXPECT_EQ(text.mid(russian[0].start, russian[0].end - russian[0].start), QStringLiteral("превет"));
    EXPECT_TRUE(russian[0].suggestions.contains(QStringLiteral("привет"))) << russian[0].suggestions.join(',').toStdString();
}

TEST(HunspellSpellChecker, CountsPositionsInUtf16Units)
{
    const QString text = QStringLiteral("\U0001F600 teh and wrld");
    const QList<Word> words = check(text, "en");
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words[0].start, 3);
    EXPECT_EQ(words[0].end, 6);
    EXPECT_EQ(text.mid(words[1].start, words[1].end - words[1].start), QStringLiteral("wrld"));
}

TEST(HunspellSpellChecker, LanguagesWithoutADictionaryFindNoMisspellings)
{
    // Persian has no usable dictionary: a Persian request finds nothing,
    // rather than having the Arabic dictionary reject every Persian word.
    EXPECT_EQ(flaggedWords(QStringLiteral("برای یک پیام‌ها کتابب teh"), "fa"), QStringList{});
    EXPECT_EQ(flaggedWords(QStringLiteral("Das ist ein Tset teh"), "de"), QStringList{});

    // A dictionary folder without the dictionary.
    QTemporaryDir empty;
    HunspellSpellChecker checker(HunspellSpellChecker::Options{empty.path(), 0});
    EXPECT_EQ(checkText(checker, QStringLiteral("teh wrld"), QStringLiteral("en")), QVariantList{});
    EXPECT_FALSE(checker.load(QStringLiteral("en")));
    EXPECT_EQ(checker.guesses(TextRange{0, 3}, QStringLiteral("teh"), std::nullopt), QStringList{});
    EXPECT_EQ(checker.correction(TextRange{0, 3}, QStringLiteral("teh"), QString()), std::nullopt);
}

TEST(HunspellSpellChecker, NamesTheDictionaryOfEachLanguageTag)
{
    const std::pair<const char *, const char *> cases[] = {
        {"en", "en_US"}, {"en-GB", "en_US"}, {"ru", "ru_RU"}, {"es", "es_ES"}, {"fr", "fr"},
        {"pt", "pt_BR"}, {"pt-BR", "pt_BR"}, {"pt-PT", "pt_PT"}, {"pt_pt", "pt_PT"}, {"ar", "ar"},
        {"bn", "bn_BD"}, {"tr", "tr_TR"}, {"fa", nullptr}, {"de", nullptr}, {"", nullptr},
    };
    for (const auto &[tag, name] : cases) {
        const std::optional<QString> found = HunspellSpellChecker::dictionaryName(QString::fromLatin1(tag));
        EXPECT_EQ(found, name ? std::optional(QString::fromLatin1(name)) : std::nullopt) << tag;
    }
}
