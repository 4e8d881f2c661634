/*
 * Checks the Russian, Spanish, French and Portuguese texts from two sides. The first two tests
 * parse the catalog JSON from the source tree and compare it key by key with the English catalog,
 * so a text left in English, altered or stripped of a product name is reported with its language
 * and key. The last two go through lookupAppLocalizations and call its accessors, which covers the
 * choice of plural form and the placing of arguments. The tests share constants but no mutable
 * state, so they can run in any order.
 */
#include "app/generated/app_localizations.h"
#include "platform/core/json.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using corvane::lookupAppLocalizations;

namespace {

// Each code becomes the %1 of a catalog file name, so adding a language here requires its app_
// file. English is absent because it is the reference the others are compared with.
const char *const kLanguages[] = {"ru", "es", "fr", "pt"};

// Throws rather than returning an empty catalog, since an empty one would surface later as a
// confusing missing key instead of an unreadable file.
platform::Json loadCatalogSource(const std::string &lang)
{
    // The macro is joined to the literal at compile time, so it must expand to a string literal.
    // For "ru" the path ends in src/app/l10n/app_ru.json.
    QFile file(QStringLiteral(CORVANE_FIXTURES_DIR "/../../src/app/l10n/app_%1.json").arg(QString::fromStdString(lang)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the " + lang + " catalog");
    return platform::parseJson(file.readAll());
}

// A translation may keep the English bytes only where every language must:
// the Escape key's name and the name of English itself. Spanish "No" and
// "Chats" and Portuguese "Link" are words of those languages, not leftovers.
const std::set<std::string> kSameInEveryLanguage = {"spellCloseTooltip", "languageEnglish"};
// The pair is language first, then key, so an exemption holds for one language: "noLabel" may
// equal the English in Spanish but is still reported for French.
const std::set<std::pair<std::string, std::string>> kCognates = {
    {"es", "noLabel"}, {"es", "tabChats"}, {"es", "infoChats"}, {"pt", "formatLink"}};

} // namespace

TEST(TranslationsII, NoTextIsLeftInEnglish)
{
    const platform::Json english = loadCatalogSource("en");
    for (const char *lang : kLanguages) {
        const platform::Json catalog = loadCatalogSource(lang);
        std::vector<std::string> untranslated;
        // The walk follows the English keys, so a key that exists just in a translation goes
        // unnoticed here.
        for (const auto &[key, text] : english.items()) {
            // An exempt key also skips the presence check below. The call to front() requires a
            // non-empty key.
            if (key.front() == '@' || kSameInEveryLanguage.count(key) || kCognates.count({lang, key}))
                continue;
            // A missing key ends the whole test, because the lookup that follows needs it; the
            // remaining languages are then not examined.
            ASSERT_TRUE(catalog.contains(key)) << lang << " lacks " << key;
            const platform::Json &translated = catalog.at(key);
            bool same = translated == text;
            // For a text with several forms, one form equal to the English is enough to report the
            // key. With English one "a", other "b" and a translation one "c", other "b", the
            // "other" form makes it count as untranslated. A category the translation lacks is not
            // a match.
            if (text.is_object())
                for (const auto &[category, form] : text.items())
                    same = same || (translated.contains(category) && translated.at(category) == form);
            if (same)
                untranslated.push_back(key);
        }
        // Keys are gathered first and checked once per language, so one run lists the leftovers of
        // all four.
        EXPECT_TRUE(untranslated.empty()) << lang << ": " << ::testing::PrintToString(untranslated);
    }
}

TEST(TranslationsII, FixedTextsAreKeptExactly)
{
    // A key with the one text that all four catalogs must hold for it.
    struct Fixed {
        const char *key;
        QString text;
    };
    const std::vector<Fixed> everywhere = {
        {"spellCloseTooltip", QStringLiteral("Esc")},
        {"languageEnglish", QStringLiteral("English")},
        {"languageRussian", QStringLiteral("Русский")},
        {"languageTurkish", QStringLiteral("Türkçe")},
        {"languageSpanish", QStringLiteral("Español")},
        {"languagePortuguese", QStringLiteral("Português")},
        {"languageFrench", QStringLiteral("Français")},
        {"languagePersian", QStringLiteral("فارسی")},
        {"languageArabic", QStringLiteral("العربية")},
        {"languageBengali", QStringLiteral("বাংলা")},
    };
    const platform::Json english = loadCatalogSource("en");
    for (const char *lang : kLanguages) {
        const platform::Json catalog = loadCatalogSource(lang);
        for (const Fixed &fixed : everywhere)
            EXPECT_EQ(platform::fromStd(catalog.at(fixed.key).get<std::string>()), fixed.text) << lang << " " << fixed.key;

        // U+FFFC marks where the empty chat puts the companion messenger's
        // button; the view splits the text there, so one text holds it, once.
        for (const auto &[key, text] : catalog.items()) {
            // Texts stored as objects, such as plural forms, are passed over, so the marker and
            // product name checks cover plain strings.
            if (!text.is_string())
                continue;
            const QString value = platform::fromStd(text.get<std::string>());
            // Both directions matter: a second marker in the empty chat text fails just as a lost
            // one does, and so does a marker in another text.
            EXPECT_EQ(value.count(QChar(0xFFFC)), key == "chatEmptyLinkTalvin" ? 1 : 0) << lang << " " << key;
            // This needs each plain string of a translation to have a plain string under the same
            // key in English.
            const std::string en = english.at(key).get<std::string>();
            // The check runs one way: a name found in the English must appear in the translation
            // with the same letter case, but a translation may mention a name the English lacks.
            for (const char *product : {"Corvane", "Talvin Chat", "Retyvo"}) {
                if (en.find(product) != std::string::npos) {
                    EXPECT_TRUE(value.contains(QLatin1String(product))) << lang << " " << key << " lost " << product;
                }
            }
        }
    }
}

TEST(TranslationsII, PluralFormsFollowTheLanguage)
{
    const auto ru = lookupAppLocalizations(u"ru");
    // Russian chooses by the last digits: 21 goes with 1, and 104 goes with 2 because it ends in
    // 4, while 11 takes the third form although it ends in 1. Zero takes the third form too.
    const std::vector<std::pair<int, QString>> attempts = {
        {1, QStringLiteral("1 попытка")},   {2, QStringLiteral("2 попытки")},   {5, QStringLiteral("5 попыток")},
        {11, QStringLiteral("11 попыток")}, {21, QStringLiteral("21 попытка")}, {22, QStringLiteral("22 попытки")},
        {25, QStringLiteral("25 попыток")}, {0, QStringLiteral("0 попыток")},   {104, QStringLiteral("104 попытки")},
    };
    for (const auto &[count, text] : attempts)
        EXPECT_EQ(ru->pinWipeAttempts(count), text) << count;
    // The title shows no number, yet 21 still gets the singular because it shares the form of 1. 3
    // and 5 belong to different forms that happen to have the same text.
    EXPECT_EQ(ru->dropUnlockTitle(1), QStringLiteral("Получен файл"));
    EXPECT_EQ(ru->dropUnlockTitle(21), QStringLiteral("Получен файл"));
    EXPECT_EQ(ru->dropUnlockTitle(5), QStringLiteral("Получены файлы"));
    EXPECT_EQ(ru->dropUnlockTitle(3), QStringLiteral("Получены файлы"));

    // French and Portuguese take the singular for 0 as well as 1; Spanish does not.
    const auto fr = lookupAppLocalizations(u"fr");
    EXPECT_EQ(fr->pinWipeAttempts(0), QStringLiteral("0 tentative"));
    EXPECT_EQ(fr->pinWipeAttempts(1), QStringLiteral("1 tentative"));
    EXPECT_EQ(fr->pinWipeAttempts(2), QStringLiteral("2 tentatives"));
    EXPECT_EQ(fr->dropUnlockTitle(0), QStringLiteral("Fichier reçu"));
    EXPECT_EQ(fr->dropUnlockTitle(1), QStringLiteral("Fichier reçu"));
    EXPECT_EQ(fr->dropUnlockTitle(2), QStringLiteral("Fichiers reçus"));

    // The regional codes must answer exactly like plain "pt", including the singular for 0 under
    // pt_PT.
    for (const char16_t *locale : {u"pt", u"pt_BR", u"pt_PT"}) {
        const auto pt = lookupAppLocalizations(locale);
        EXPECT_EQ(pt->pinWipeAttempts(0), QStringLiteral("0 tentativa"));
        EXPECT_EQ(pt->pinWipeAttempts(1), QStringLiteral("1 tentativa"));
        EXPECT_EQ(pt->pinWipeAttempts(3), QStringLiteral("3 tentativas"));
        EXPECT_EQ(pt->dropUnlockTitle(0), QStringLiteral("Arquivo recebido"));
        EXPECT_EQ(pt->dropUnlockTitle(1), QStringLiteral("Arquivo recebido"));
        EXPECT_EQ(pt->dropUnlockTitle(4), QStringLiteral("Arquivos recebidos"));
    }

    const auto es = lookupAppLocalizations(u"es");
    EXPECT_EQ(es->pinWipeAttempts(0), QStringLiteral("0 intentos"));
    EXPECT_EQ(es->pinWipeAttempts(1), QStringLiteral("1 intento"));
    EXPECT_EQ(es->dropUnlockTitle(1), QStringLiteral("Archivo recibido"));
    EXPECT_EQ(es->dropUnlockTitle(0), QStringLiteral("Archivos recibidos"));
}

TEST(TranslationsII, TemplatesKeepTheirValuesWhereRussianMovesThem)
{
    const auto ru = lookupAppLocalizations(u"ru");
    EXPECT_EQ(ru->deleteMessagesQuestion(3), QStringLiteral("Удалить сообщения (3)?"));
    // The two counts differ on purpose: swapped arguments would read "новых 5, обновлено 2" and
    // fail.
    EXPECT_EQ(ru->importResult(2, 5), QStringLiteral("Импорт: новых 2, обновлено 5"));
    EXPECT_EQ(ru->importResultWithSettings(2, 5), QStringLiteral("Импорт: новых 2, обновлено 5, настройки применены"));
    EXPECT_EQ(ru->spellRevertAutocorrect(QStringLiteral("кот")), QStringLiteral("Вернуть «кот»"));
    // The login hand-off names the companion messenger itself; the value is not inserted.
    EXPECT_EQ(ru->cvLoginConsentTitle(QStringLiteral("X")), QStringLiteral("Вход в Talvin Chat"));

    const auto fr = lookupAppLocalizations(u"fr");
    // The quotes hold no-break spaces, written as escapes because they look like ordinary spaces
    // in source; an ordinary space in the catalog would fail the comparison.
    EXPECT_EQ(fr->encryptFileMessage(QStringLiteral("a.pdf"), QStringLiteral("Léa")),
              QStringLiteral(u"«\u00a0a.pdf\u00a0» sera chiffré dans un conteneur .cvf qui ne pourra être ouvert que par «\u00a0Léa\u00a0» et vous."));
}
