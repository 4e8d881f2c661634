/*
 * Checks the generated message catalogs and the scope that makes one of them current. A locale,
 * given as a string or a QLocale, is reduced to its language and looked up; an unsupported one
 * raises an ArgumentError with a fixed text. Catalog methods then fill counts and strings into
 * sentences, and the tests compare these per language or check what all catalogs must share. A
 * second, smaller set of catalogs from a fixture shows reordered values. LocaleScope holds the
 * application-wide current locale: one may exist at a time, and it drives AppLocalizations::of,
 * the change signal and the layout direction.
 */
#include "app/generated/app_localizations.h"
#include "app/l10n/locale_scope.h"
#include "l10n_fixture/app_localizations.h"
#include "platform/core/errors.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

using corvane::AppLocalizations;
using corvane::LocaleScope;
using corvane::lookupAppLocalizations;

namespace {

// Starts with the quotation mark that closes the locale name opened in refusal().
const QString kRefusalTail = QStringLiteral(
    "\". This is likely a fault of the catalog generator; please report it to the makers of the catalog "
    "generator with the locale and the catalog sources used.");

QString refusal(const QString &locale)
{
    return QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"") + locale + kRefusalTail;
}

// The parameter is generic so that one helper serves both lookup overloads, QStringView and
// QLocale. If nothing is thrown, the returned "(no error)" makes the comparison fail with a
// readable text; an exception of another type passes through to the test framework.
QString lookupError(const auto &locale)
{
    try {
        lookupAppLocalizations(locale);
    } catch (const platform::ArgumentError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// The order matters: the list is compared as a whole with supportedLanguages(). The tests that
// must hold for each catalog loop over it too.
const QStringList kLanguages = {"ar", "bn", "en", "es", "fa", "fr", "pt", "ru", "tr"};

TEST(AppLocalizations, AcceptsALanguageWhateverTheCountry)
{
    struct Case {
        const char *locale;
        const char *language;
    };
    // Underscore, hyphen and an encoding suffix are all accepted, and what follows the language
    // has no influence: "pt_BR" and "pt-BR" both give the catalog named "pt".
    const Case cases[] = {
        {"pt", "pt"},    {"pt_PT", "pt"}, {"pt_BR", "pt"}, {"pt-BR", "pt"}, {"ar_EG", "ar"},
        {"bn_IN", "bn"}, {"en_US", "en"}, {"en_GB", "en"}, {"es_MX", "es"}, {"fa_IR", "fa"},
        {"fr_CA", "fr"}, {"ru_UA", "ru"}, {"tr", "tr"},    {"ru_RU.UTF-8", "ru"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        const QString name = QString::fromLatin1(c.locale);
        EXPECT_TRUE(AppLocalizations::isSupported(QStringView(name)));
        EXPECT_EQ(lookupAppLocalizations(QStringView(name))->localeName(), QLatin1String(c.language));
        // The name with the encoding suffix is tried as a string only; the others must give the
        // same answer through QLocale.
        if (!name.contains(u'.')) {
            EXPECT_TRUE(AppLocalizations::isSupported(QLocale(name)));
            EXPECT_EQ(lookupAppLocalizations(QLocale(name))->localeName(), QLatin1String(c.language));
        }
    }
    EXPECT_EQ(AppLocalizations::supportedLanguages(), kLanguages);
}

TEST(AppLocalizations, RefusesOtherLanguagesWithTheExactText)
{
    for (const char *locale : {"de", "zh", "he", "iw", "de_AT"}) {
        SCOPED_TRACE(locale);
        const QString name = QString::fromLatin1(locale);
        EXPECT_FALSE(AppLocalizations::isSupported(QStringView(name)));
        EXPECT_FALSE(AppLocalizations::isSupported(QLocale(name)));
        // The string overload quotes the name as it was passed: "iw" stays "iw" and "de_AT" keeps
        // its country.
        EXPECT_EQ(lookupError(QStringView(name)), refusal(name));
    }
    // A QLocale is named as Qt writes it: the deprecated "iw" is already Hebrew.
    EXPECT_EQ(lookupError(QLocale(QStringLiteral("de"))), refusal(QStringLiteral("de")));
    EXPECT_EQ(lookupError(QLocale(QStringLiteral("iw"))), refusal(QStringLiteral("he")));
    EXPECT_EQ(lookupError(QLocale(QStringLiteral("de_AT"))), refusal(QStringLiteral("de_AT")));
    // The C locale has no language of its own to match, and is refused under its Qt name "C"
    // instead of falling back to English.
    EXPECT_EQ(lookupError(QLocale::c()), refusal(QStringLiteral("C")));
    // An empty name is refused as well, with nothing between the quotation marks.
    EXPECT_EQ(lookupError(QStringView(u"")), refusal(QString()));
}

TEST(AppLocalizations, ArabicAndPersianReadRightToLeft)
{
    for (const QString &code : kLanguages) {
        SCOPED_TRACE(code.toStdString());
        // Only these two of the nine languages are written from right to left.
        const bool rtl = code == u"ar" || code == u"fa";
        EXPECT_EQ(lookupAppLocalizations(QStringView(code))->textDirection(),
                  rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

// Russian goes by the last digit, except where the last two are 11 to 14: 21 ends in 1 and reads
// like 1, and 22 reads like 2, while 11 and 12 take the same form as 5. 101 is singular again
// because its last two digits are 01.
TEST(AppLocalizations, PluralTextsFollowEachLanguagesRules)
{
    struct Case {
        const char *language;
        int count;
        const char *text;
    };
    // Arabic goes by the last two digits, so 103 reads like 3, and its texts for 1 and 2 name the
    // amount in words without a digit. Zero is singular in French and Portuguese but plural in
    // English and Spanish. Persian and Turkish keep the noun unchanged after a number. The Bengali
    // text still shows the count as an ASCII "3".
    const Case cases[] = {
        {"en", 0, "0 attempts"},
        {"en", 1, "1 attempt"},
        {"en", 2, "2 attempts"},
        {"ru", 0, "0 попыток"},
        {"ru", 1, "1 попытка"},
        {"ru", 2, "2 попытки"},
        {"ru", 4, "4 попытки"},
        {"ru", 5, "5 попыток"},
        {"ru", 11, "11 попыток"},
        {"ru", 12, "12 попыток"},
        {"ru", 21, "21 попытка"},
        {"ru", 22, "22 попытки"},
        {"ru", 25, "25 попыток"},
        {"ru", 101, "101 попытка"},
        {"ar", 0, "0 محاولة"},
        {"ar", 1, "محاولة واحدة"},
        {"ar", 2, "محاولتان"},
        {"ar", 3, "3 محاولات"},
        {"ar", 10, "10 محاولات"},
        {"ar", 11, "11 محاولة"},
        {"ar", 99, "99 محاولة"},
        {"ar", 100, "100 محاولة"},
        {"ar", 103, "103 محاولات"},
        {"fr", 0, "0 tentative"},
        {"fr", 1, "1 tentative"},
        {"fr", 2, "2 tentatives"},
        {"pt", 0, "0 tentativa"},
        {"pt", 1, "1 tentativa"},
        {"pt", 2, "2 tentativas"},
        {"es", 1, "1 intento"},
        {"es", 0, "0 intentos"},
        {"bn", 3, "3টি চেষ্টা"},
        {"fa", 1, "1 تلاش"},
        {"fa", 5, "5 تلاش"},
        {"tr", 1, "1 deneme"},
        {"tr", 10, "10 deneme"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        const auto catalog = lookupAppLocalizations(QStringView(QString::fromLatin1(c.language)));
        EXPECT_EQ(catalog->pinWipeAttempts(c.count), QString::fromUtf8(c.text));
    }
}

TEST(AppLocalizations, PluralTitleWithoutTheCount)
{
    struct Case {
        const char *language;
        int count;
        const char *text;
    };
    // The count selects the form but is not printed. Russian 21 therefore gives the singular
    // title, and 2 and 5, which differ in the attempts text, share one here. Turkish and Persian
    // do tell one from several in this text, since no number stands before the noun. Zero stays
    // singular in French and Portuguese.
    const Case cases[] = {
        {"en", 1, "File received"},    {"en", 3, "Files received"},   {"ru", 1, "Получен файл"},
        {"ru", 21, "Получен файл"},    {"ru", 5, "Получены файлы"},   {"ru", 2, "Получены файлы"},
        {"ar", 1, "تم استلام ملف"},    {"ar", 2, "تم استلام ملفين"},  {"ar", 3, "تم استلام ملفات"},
        {"ar", 0, "تم استلام ملفات"},  {"fa", 1, "فایل دریافت شد"},   {"fa", 2, "فایلها دریافت شدند"},
        {"tr", 1, "Dosya alındı"},     {"tr", 2, "Dosyalar alındı"},  {"fr", 0, "Fichier reçu"},
        {"pt", 0, "Arquivo recebido"}, {"bn", 2, "ফাইলগুলি পাওয়া গেছে"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        const auto catalog = lookupAppLocalizations(QStringView(QString::fromLatin1(c.language)));
        EXPECT_EQ(catalog->dropUnlockTitle(c.count), QString::fromUtf8(c.text));
    }
}

TEST(AppLocalizations, EnglishTemplatesInsertValuesExactly)
{
    const auto en = lookupAppLocalizations(QStringView(u"en"));
    EXPECT_EQ(en->deleteMessagesQuestion(3), QStringLiteral("Delete 3 messages?"));
    EXPECT_EQ(en->importResult(2, 5), QStringLiteral("Import: 2 new, 5 updated"));
    // Numbers are inserted without a check: zero and a negative count come out as they are, with
    // an ASCII minus.
    EXPECT_EQ(en->importResultWithSettings(0, -1), QStringLiteral("Import: 0 new, -1 updated, settings applied"));
    EXPECT_EQ(en->selectedCount(1234567), QStringLiteral("Selected: 1234567"));
    // The smallest int has no positive counterpart, so formatting that negates the value as an int
    // first would overflow here.
    EXPECT_EQ(en->selectedCount(std::numeric_limits<int>::min()), QStringLiteral("Selected: -2147483648"));
    EXPECT_EQ(en->seedNeed12Words(7), QStringLiteral("12 words required, entered: 7"));
    // Text values go in as they are: no escaping, trimming or shortening,
    // and an empty one leaves its place empty.
    EXPECT_EQ(en->encryptFileMessage(QStringLiteral(" a\"b{c} "), QString()),
              QStringLiteral("\" a\"b{c} \" will be encrypted into a .cvf container that only \"\" and you can open."));
    EXPECT_EQ(en->spellRevertAutocorrect(QStringLiteral("teh")), QString::fromUtf8("Revert “teh”"));
    EXPECT_EQ(en->progressOfTotal(QStringLiteral("1.2 MB"), QStringLiteral("5 MB")), QStringLiteral("1.2 MB of 5 MB"));
    EXPECT_EQ(en->loginAgreement(QStringLiteral("T"), QStringLiteral("P")),
              QStringLiteral("By continuing, you agree to our T and P"));
    // The argument is the single character U+FFFC, whose UTF-8 form is the three bytes EF BF BC in
    // the expected text.
    EXPECT_EQ(en->chatEmptyLinkTalvin(QString(QChar(0xFFFC))),
              QString::fromUtf8("- Link the app with \xEF\xBF\xBC and the chat goes online, no copying needed."));
    EXPECT_EQ(en->seedPrintWarning().count(QStringLiteral("\n\n")), 3);
    EXPECT_EQ(en->close(), QStringLiteral("Close"));
    // The method name ends in an underscore because delete is a C++ keyword.
    EXPECT_EQ(en->delete_(), QStringLiteral("Delete"));
    EXPECT_EQ(en->selectAll(), QStringLiteral("Select all"));
    // The web domain is a build setting, never a value left in braces.
    const QString headline = en->addressOfHeadline(QStringLiteral("Ann"));
    // Only the start is compared, as the domain after it depends on the build.
    EXPECT_TRUE(headline.startsWith(QString::fromUtf8("“Ann” — address in "))) << headline.toStdString();
    EXPECT_FALSE(headline.contains(u'{'));
    // section(..., 1) returns everything after the first "address in ", which is the domain. It is
    // taken from one headline to check the other, so the test holds for any configured domain.
    EXPECT_EQ(en->addressHeadline(), QStringLiteral("Address in ") + headline.section(QStringLiteral("address in "), 1));
}

// What every catalog must keep, translated or not.
TEST(AppLocalizations, EveryCatalogKeepsValuesAndSharedTexts)
{
    // U+2063 is an invisible separator that no translation would contain by chance, so finding the
    // marker proves that the argument was inserted, and missing it proves that it was not.
    const QString marker = QStringLiteral("\u2063XyZ\u2063");
    for (const QString &code : kLanguages) {
        SCOPED_TRACE(code.toStdString());
        const auto c = lookupAppLocalizations(QStringView(code));
        EXPECT_EQ(c->localeName(), code);
        // Counts in ASCII digits, ungrouped, whatever the language's digits.
        EXPECT_TRUE(c->selectedCount(1234567).contains(QStringLiteral("1234567")));
        EXPECT_TRUE(c->seedNeed12Words(9).contains(u'9'));
        const QString imported = c->importResult(2, 5);
        // Only the presence of both values is checked, because a translation may put them in
        // another order.
        EXPECT_TRUE(imported.contains(u'2') && imported.contains(u'5')) << imported.toStdString();
        const QString progress = c->progressOfTotal(QStringLiteral("<done>"), QStringLiteral("<total>"));
        EXPECT_TRUE(progress.contains(QStringLiteral("<done>")) && progress.contains(QStringLiteral("<total>")));
        EXPECT_TRUE(c->encryptionError(marker).contains(marker));
        // The companion's name is written into these texts, never inserted.
        EXPECT_FALSE(c->cvLoginDone(marker).contains(marker));
        EXPECT_FALSE(c->cvLoginConsentTitle(marker).contains(marker));
        // The marker holds no U+FFFC, so the one that is counted comes from the catalog's own
        // text, whatever the argument is.
        EXPECT_EQ(c->chatEmptyLinkTalvin(marker).count(QChar(0xFFFC)), 1);
        EXPECT_EQ(c->spellCloseTooltip(), QStringLiteral("Esc"));
        EXPECT_EQ(c->languageEnglish(), QStringLiteral("English"));
        // The other catalogs write each language in its own name and script, so that a reader
        // finds it in any interface language. English uses translated names instead, two of which
        // are checked after the loop.
        if (code != u"en") {
            EXPECT_EQ(c->languageRussian(), QString::fromUtf8("Русский"));
            EXPECT_EQ(c->languageTurkish(), QString::fromUtf8("Türkçe"));
            EXPECT_EQ(c->languageSpanish(), QString::fromUtf8("Español"));
            EXPECT_EQ(c->languagePortuguese(), QString::fromUtf8("Português"));
            EXPECT_EQ(c->languageFrench(), QString::fromUtf8("Français"));
            EXPECT_EQ(c->languagePersian(), QString::fromUtf8("فارسی"));
            EXPECT_EQ(c->languageArabic(), QString::fromUtf8("العربية"));
            EXPECT_EQ(c->languageBengali(), QString::fromUtf8("বাংলা"));
        }
    }
    const auto en = lookupAppLocalizations(QStringView(u"en"));
    EXPECT_EQ(en->languagePersian(), QStringLiteral("Persian"));
    EXPECT_EQ(en->languageBengali(), QStringLiteral("Bengali"));
}

// The button that switches the duress PIN code off sits in a menu next to a
// close icon: it must not read as closing the menu.
TEST(AppLocalizations, DisablingTheDuressCodeNeverReadsAsClose)
{
    for (const QString &code : kLanguages) {
        const auto c = lookupAppLocalizations(QStringView(code));
        EXPECT_NE(c->duressPinDisableAction(), c->close()) << code.toStdString();
    }
}

TEST(AppLocalizations, ALanguageMayReorderValues)
{
    // These catalogs come from the fixture's own namespace and are independent of the
    // application's. The Russian sentence puts the total before the amount done, so values must be
    // placed by name and not by their order in the call.
    const auto ru = l10n_fixture::lookupAppLocalizations(QStringView(u"ru"));
    EXPECT_EQ(ru->progressOfTotal(QStringLiteral("1 МБ"), QStringLiteral("5 МБ")),
              QString::fromUtf8("из 5 МБ готово 1 МБ"));
    // Braces that belong to the sentence itself must survive and not be taken for a place to fill.
    EXPECT_EQ(ru->bracesHint(), QString::fromUtf8("Пишите {name} вместо значения"));
    EXPECT_EQ(ru->pinWipeAttempts(22), QString::fromUtf8("22 попытки"));
    const auto en = l10n_fixture::lookupAppLocalizations(QStringView(u"en_GB"));
    EXPECT_EQ(en->progressOfTotal(QStringLiteral("1 MB"), QStringLiteral("5 MB")), QStringLiteral("1 MB of 5 MB"));
    // The application has an Arabic catalog and the fixture has none, so each set answers for its
    // own languages only.
    EXPECT_FALSE(l10n_fixture::AppLocalizations::isSupported(QStringView(u"ar")));
}

class LocaleScopeTest : public ::testing::Test {
protected:
    // The layout direction belongs to the whole application, so a test that stops while Arabic is
    // current would leave the later ones reading right to left.
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

TEST_F(LocaleScopeTest, OfAnswersFromTheInstalledScope)
{
    // The tests pass a null context throughout, so the answer can only come from the installed
    // scope, and without one there is no default catalog to fall back on.
    EXPECT_THROW(AppLocalizations::of(nullptr), platform::StateError);
    {
        LocaleScope scope(QLocale(QStringLiteral("ru_RU")));
        EXPECT_EQ(AppLocalizations::of(nullptr).localeName(), QStringLiteral("ru"));
        // A second scope is refused while the first lives. Its constructor throws, so its
        // destructor never runs, and the first scope must still be the current one afterwards.
        EXPECT_THROW(LocaleScope second(QLocale(QStringLiteral("en"))), platform::StateError);
        EXPECT_EQ(LocaleScope::current(), &scope);
    }
    // Leaving the block destroyed the scope, which has to withdraw itself so that no dangling
    // pointer stays behind.
    EXPECT_EQ(LocaleScope::current(), nullptr);
    EXPECT_THROW(AppLocalizations::of(nullptr), platform::StateError);
    // A constructor that fails on an unsupported locale must not leave a half-built scope
    // installed, as the next check confirms.
    EXPECT_THROW(LocaleScope scope(QLocale(QStringLiteral("de"))), platform::ArgumentError);
    EXPECT_EQ(LocaleScope::current(), nullptr);
}

TEST_F(LocaleScopeTest, ChangingTheLanguageAnnouncesItAndTurnsTheDirection)
{
    LocaleScope scope(QLocale(QStringLiteral("en_US")));
    // Connected after construction, so the counts below cover only the setLocale calls.
    QSignalSpy changed(&scope, &LocaleScope::localeChanged);
    // Kept as a reference across the language changes, to show at the end that a catalog stays
    // alive and is found again at the same address.
    const AppLocalizations &english = AppLocalizations::of(nullptr);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    scope.setLocale(QLocale(QStringLiteral("ar_EG")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(AppLocalizations::of(nullptr).localeName(), QStringLiteral("ar"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);

    // Another country with the same catalog: the locale is stored, but no signal is sent because
    // no text changes.
    scope.setLocale(QLocale(QStringLiteral("ar_SA")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(scope.locale(), QLocale(QStringLiteral("ar_SA")));

    // An unsupported locale throws before anything is altered: the Arabic catalog stays current
    // and the signal count stays at 1.
    EXPECT_THROW(scope.setLocale(QLocale(QStringLiteral("de"))), platform::ArgumentError);
    EXPECT_EQ(AppLocalizations::of(nullptr).localeName(), QStringLiteral("ar"));
    EXPECT_EQ(changed.count(), 1);

    // Of the four calls only two changed the language, ar_EG and this one, hence a count of 2.
    // en_GB shares the catalog that en_US gave at the start.
    scope.setLocale(QLocale(QStringLiteral("en_GB")));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(&AppLocalizations::of(nullptr), &english);
    EXPECT_EQ(english.notNow(), QStringLiteral("Not now"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

TEST(LocaleScope, ResolvesTheChosenThenTheSystemsLanguages)
{
    using corvane::LocaleScope;
    // The order is the user's preference. German has no catalog, so the next entry, pt-BR, wins
    // over the English one behind it.
    const QStringList system = {"de-DE", "pt-BR", "en-US"};
    EXPECT_EQ(LocaleScope::resolve(std::nullopt, system).language(), QLocale::Portuguese);
    // An explicit choice comes first, even though French is not among the system languages.
    EXPECT_EQ(LocaleScope::resolve(QLocale(QLocale::French), system).language(), QLocale::French);
    // English is the last resort, both when no system language has a catalog and when the list is
    // empty.
    EXPECT_EQ(LocaleScope::resolve(std::nullopt, {"de-DE", "zh-CN"}).language(), QLocale::English);
    EXPECT_EQ(LocaleScope::resolve(std::nullopt, {}).language(), QLocale::English);
}

} // namespace
