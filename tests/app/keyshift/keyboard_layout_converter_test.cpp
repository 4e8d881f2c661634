// Keyboard layout detection and key-by-key conversion, and Hangul syllables.
#include "app/keyshift/hangul.h"
#include "app/keyshift/keyboard_layout_converter.h"

#include <gtest/gtest.h>

using namespace keyshift;

namespace {

QString q(const char16_t *text)
{
    return QString::fromUtf16(text);
}

const KeyboardLayout *layoutById(const QString &id)
{
    for (const KeyboardLayout *layout : kitLayouts()) {
        if (layout->id == id)
            return layout;
    }
    return nullptr;
}

TEST(KeyboardLayouts, TheKitTableHas47KeysPerLayoutInTableOrder)
{
    QStringList ids;
    for (const KeyboardLayout *layout : kitLayouts()) {
        ids << layout->id;
        EXPECT_EQ(layout->unshifted.size(), 47) << layout->id.toStdString();
        EXPECT_EQ(layout->shifted.size(), 47) << layout->id.toStdString();
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("en"), QStringLiteral("ru-mac"), QStringLiteral("ru")}));
    EXPECT_EQ(russianMacLayout().lang, QStringLiteral("ru"));
    EXPECT_EQ(russianPcLayout().lang, QStringLiteral("ru"));
    EXPECT_EQ(russianPcLayout().script, QStringLiteral("cyrillic"));
}

TEST(KeyboardLayouts, ScriptOfRuneFollowsItsRanges)
{
    const struct {
        char32_t codePoint;
        const char *script;
    } cases[] = {
        {U'A', "latin"},      {U'z', "latin"},        {U'é', nullptr},      {U'1', nullptr},
        {U'@', nullptr},      {0x400, "cyrillic"},    {0x52F, "cyrillic"},  {0x530, "armenian"},
        {0x58F, "armenian"},  {0x5D0, "hebrew"},      {0x5F3, nullptr},     {0x3A9, "greek"},
        {0x1F00, "greek"},    {0xE01, "thai"},        {0x10A0, "georgian"}, {0x1C90, "georgian"},
        {0x620, "arabic"},    {0x660, nullptr},       {0x66E, "arabic"},    {0xAC00, "hangul"},
        {0xD7A3, "hangul"},   {0xD7A4, nullptr},      {0x3131, "hangul"},   {0x1100, "hangul"},
        {0x1F600, nullptr},   {0xD800, nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> script = scriptOfRune(c.codePoint);
        EXPECT_EQ(script.value_or(QStringLiteral("<none>")),
                  c.script ? QString::fromLatin1(c.script) : QStringLiteral("<none>"))
            << std::hex << uint32_t(c.codePoint);
    }
}

TEST(KeyboardLayoutConverter, DetectsTheTypedAndTheMeantLayout)
{
    const struct {
        QString input;
        const char *text; // nullptr: nothing converted
        const char *from;
        const char *to;
    } cases[] = {
        // Both Russian layouts count 0; table order picks the Apple one.
        {QStringLiteral("ghbdtn"), "привет", "en", "ru-mac"},
        {QStringLiteral("руддщ"), "hello", "ru-mac", "en"},
        // "!" is on both Russian layouts, so it counts for "en" only: 5 against 1.
        {QStringLiteral("руддщ!"), "hello!", "ru-mac", "en"},
        // "?" counts for "en" and "ru"; "ru" is the first candidate.
        {QStringLiteral("?"), ",", "en", "ru"},
        {QStringLiteral("&"), ".", "en", "ru-mac"},
        {QStringLiteral("123"), nullptr, nullptr, nullptr},
        {QStringLiteral("- ="), nullptr, nullptr, nullptr},
        {QStringLiteral("№"), nullptr, nullptr, nullptr},
        {QStringLiteral("καλημέρα"), nullptr, nullptr, nullptr},
        // Mixed: the space stays with the Latin run; the last run is Cyrillic.
        {QStringLiteral("hello мир"), "руддщ vbh", "ru-mac", "en"},
        {QStringLiteral("(ghbdtn) мир"), "(привет) vbh", "ru-mac", "en"},
        // A third script: not inverted, the single-script path runs instead.
        {QStringLiteral("ghbdtn мир α"), "привет мир α", "en", "ru-mac"},
        {QStringLiteral("ё"), "`", "ru-mac", "en"},
        {QStringLiteral("`"), nullptr, nullptr, nullptr},
        // "." counts for "ru-mac", whose key 47 holds "/" in "en": a non-letter pair stays.
        {QStringLiteral("."), nullptr, nullptr, nullptr},
        {QStringLiteral(""), nullptr, nullptr, nullptr},
        {q(u"😀"), nullptr, nullptr, nullptr},
        {q(u"ghbdtn😀"), "привет😀", "en", "ru-mac"},
        {QStringLiteral("ghbdtn") + QChar(0xD800), nullptr, "en", "ru-mac"}, // text checked below
    };
    const KeyboardLayoutConverter converter(kitLayouts());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const std::optional<KeyboardLayoutConversion> result = converter.autoConvert(c.input);
        if (!c.from) {
            EXPECT_FALSE(result.has_value()) << result->text.toStdString();
            continue;
        }
        ASSERT_TRUE(result.has_value());
        if (c.text) {
            EXPECT_EQ(result->text, QString::fromUtf8(c.text));
        }
        EXPECT_EQ(result->from, layoutById(QString::fromLatin1(c.from)));
        EXPECT_EQ(result->to, layoutById(QString::fromLatin1(c.to)));
    }
    // A lone surrogate is one code point of its own and passes through.
    EXPECT_EQ(converter.autoConvert(QStringLiteral("ghbdtn") + QChar(0xD800))->text,
              QStringLiteral("привет") + QChar(0xD800));
    EXPECT_EQ(converter.autoConvert(QChar(0xDC00) + QStringLiteral("руддщ"))->text, QChar(0xDC00) + QStringLiteral("hello"));

    EXPECT_FALSE(KeyboardLayoutConverter({&englishUsLayout()}).autoConvert(QStringLiteral("ghbdtn")).has_value());
}

TEST(KeyboardLayoutConverter, ConvertsWholeKeyRowsByPosition)
{
    const KeyboardLayout &en = englishUsLayout();
    const KeyboardLayout &mac = russianMacLayout();
    const KeyboardLayout &pc = russianPcLayout();
    const struct {
        const KeyboardLayout &from;
        const KeyboardLayout &to;
        const char *input;
        const char *output;
    } cases[] = {
        {en, mac, "qwertyuiop[]asdfghjkl;'zxcvbnm,.", "йцукенгшщзхъфывапролджэячсмитьбю"},
        {mac, en, "йцукенгшщзхъфывапролджэячсмитьбю", "qwertyuiop[]asdfghjkl;'zxcvbnm,."},
        {en, pc, "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>", "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ"},
        {pc, en, "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ", "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>"},
        // Digits, "-", "=" and the backslash stay; the grave accent is "ё".
        {en, mac, "`1234567890-=\\", "ё1234567890-=\\"},
        // The shifted digit row is where the two Russian layouts differ.
        {en, mac, "~!@#$%^&*()_+|", "Ё!\"№%:,.;()_+/"},
        {en, pc, "~!@#$%^&*()_+|", "Ё!\"№;%:?*()_+/"},
        {pc, en, "Ё!\"№;%:?*()_+/", "~!@#$%^&*()_+|"},
        // On the Apple layout "." is also the unshifted key 47, against "/": it stays.
        {mac, en, "Ё!\"№%:,;()_+", "~!@#$%^*()_+"},
        {mac, en, ".", "."},
        {en, mac, "/?", "/,"},
        {mac, en, "ё.ю", "`.."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(KeyboardLayoutConverter::convert(QString::fromUtf8(c.input), c.from, c.to),
                  QString::fromUtf8(c.output));
    }
    EXPECT_EQ(KeyboardLayoutConverter::convert(QStringLiteral("ghbdtn"), en, en), QStringLiteral("ghbdtn"));
    EXPECT_EQ(KeyboardLayoutConverter::convert(QString(), en, mac), QString());
}

// A two-set Korean layout over the English keys: the converter composes and
// splits syllables for any layout of script "hangul".
const KeyboardLayout &koreanLayout()
{
    static const KeyboardLayout layout{
        QStringLiteral("ko"), QStringLiteral("ko"), QStringLiteral("Korean"), QStringLiteral("hangul"),
        QStringLiteral("`1234567890-=ㅂㅈㄷㄱㅅㅛㅕㅑㅐㅔ[]\\ㅁㄴㅇㄹㅎㅗㅓㅏㅣ;'ㅋㅌㅊㅍㅠㅜㅡ,./"),
        QStringLiteral("~!@#$%^&*()_+ㅃㅉㄸㄲㅆYUIㅒㅖ{}|ASDFGHJKL:\"ZXCVBNM<>?"),
    };
    return layout;
}

TEST(KeyboardLayoutConverter, ComposesAndSplitsHangulSyllables)
{
    const KeyboardLayout &en = englishUsLayout();
    ASSERT_EQ(koreanLayout().unshifted.size(), 47);
    ASSERT_EQ(koreanLayout().shifted.size(), 47);
    EXPECT_EQ(KeyboardLayoutConverter::convert(QStringLiteral("gksrmf"), en, koreanLayout()), QStringLiteral("한글"));
    EXPECT_EQ(KeyboardLayoutConverter::convert(QStringLiteral("한글"), koreanLayout(), en), QStringLiteral("gksrmf"));
    EXPECT_EQ(KeyboardLayoutConverter::convert(QStringLiteral("dhkEkf"), en, koreanLayout()), QStringLiteral("와딸"));

    // Composed syllables are on no key, yet they count for the Hangul layout.
    const KeyboardLayoutConverter converter({&en, &koreanLayout()});
    const auto back = converter.autoConvert(QStringLiteral("한글"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->text, QStringLiteral("gksrmf"));
    EXPECT_EQ(back->from, &koreanLayout());
    EXPECT_EQ(back->to, &en);
}

TEST(Hangul, DecomposesAndComposesAsTyped)
{
    const struct {
        const char *syllables;
        const char *jamo;
    } roundTrips[] = {
        {"한", "ㅎㅏㄴ"},
        {"와", "ㅇㅗㅏ"},   // a compound vowel is two keys
        {"닭", "ㄷㅏㄹㄱ"}, // and so is a compound tail
        {"갑사", "ㄱㅏㅂㅅㅏ"},
        {"까", "ㄲㅏ"},     // a double consonant is one key
        {"a 한, b", "a ㅎㅏㄴ, b"},
    };
    for (const auto &c : roundTrips) {
        SCOPED_TRACE(c.syllables);
        EXPECT_EQ(Hangul::decompose(QString::fromUtf8(c.syllables)), QString::fromUtf8(c.jamo));
        EXPECT_EQ(Hangul::compose(QString::fromUtf8(c.jamo)), QString::fromUtf8(c.syllables));
    }
    const struct {
        const char *typed;
        const char *composed;
    } compositions[] = {
        {"ㄱㅏㄸ", "가ㄸ"},  // ㄸ cannot end a syllable
        {"ㅗㅏ", "ㅘ"},       // a lone compound vowel
        {"ㅏㄱ", "ㅏㄱ"},     // a vowel before any consonant stays alone
        {"ㄱㅏ ㄴ", "가 ㄴ"},
        {"ㄱㄴ", "ㄱㄴ"},
        {"ㄱㅏㅂㅅ", "값"},
        {"ㄳㅏ", "ㄳㅏ"},     // a compound tail cannot lead
    };
    for (const auto &c : compositions) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Hangul::compose(QString::fromUtf8(c.typed)), QString::fromUtf8(c.composed));
    }
    const QString other = q(u"x😀") + QChar(0xD800) + QStringLiteral("é");
    EXPECT_EQ(Hangul::decompose(other), other);
    EXPECT_EQ(Hangul::compose(other), other);
}

TEST(Hangul, EverySyllableComesBackFromItsJamo)
{
    QString all;
    for (char16_t c = 0xAC00; c <= 0xD7A3; ++c) {
        const QString syllable(QChar{c});
        all += syllable;
        ASSERT_EQ(Hangul::compose(Hangul::decompose(syllable)), syllable) << std::hex << int(c);
    }
    EXPECT_EQ(all.size(), 11172);
    EXPECT_EQ(Hangul::compose(Hangul::decompose(all)), all);
}

} // namespace
