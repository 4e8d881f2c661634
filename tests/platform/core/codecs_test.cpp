// Strict UTF-8 and Base64, and the JSON helpers built on them.
#include "platform/core/codecs.h"
#include "platform/core/errors.h"
#include "platform/core/json.h"
#include "platform/core/json_depth.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(Utf8, AcceptsValidTextIncludingBomAndAstralCharacters)
{
    EXPECT_EQ(tryDecodeUtf8("plain"), QStringLiteral("plain"));
    // The byte order mark is kept as U+FEFF, not stripped, so decoding loses nothing of the input.
    EXPECT_EQ(tryDecodeUtf8(QByteArrayView("\xEF\xBB\xBFx")), QString(QChar(0xFEFF)) + QLatin1Char('x'));
    // Four bytes become one character outside the basic plane, which QString holds as a surrogate
    // pair.
    EXPECT_EQ(tryDecodeUtf8(QByteArrayView("\xF0\x9F\x99\x82")), QStringLiteral("🙂"));
    // The length is given because the view would otherwise end at the NUL.
    EXPECT_EQ(tryDecodeUtf8(QByteArrayView("a\0b", 3))->size(), 3); // NUL is valid UTF-8
}

TEST(Utf8, RefusesEveryMalformedForm)
{
    const char *bad[] = {
        "\x80",             // lone continuation byte
        "\xC3",             // truncated sequence
        "\xC0\xAF",         // overlong '/'
        "\xE0\x80\xAF",     // overlong, three bytes
        "\xED\xA0\x80",     // UTF-16 surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xFF",             // never valid
        "ok\xE2\x82",       // truncated at the end
    };
    for (const char *b : bad) {
        // The bytes are printed as hex, since malformed text could not be shown as it is.
        EXPECT_FALSE(tryDecodeUtf8(QByteArrayView(b))) << QByteArray(b).toHex().constData();
        // Both forms must refuse the same input: one with an empty optional, the other with an
        // exception.
        EXPECT_THROW(decodeUtf8(QByteArrayView(b)), FormatException);
    }
}

TEST(Base64, RoundTripsInBothAlphabets)
{
    // Chosen to hit the characters in which the alphabets differ. fb ff 00 splits into the six-bit
    // values 62, 63, 60 and 0, giving "+/8A" in the standard alphabet and "-_8A" in the URL-safe
    // one. Six bytes fill eight characters exactly, so no padding appears.
    const QByteArray bytes = QByteArray::fromHex("fbff00ff3e3f");
    EXPECT_EQ(encodeBase64(bytes), QByteArray("+/8A/z4/"));
    EXPECT_EQ(encodeBase64(bytes, Base64Alphabet::urlSafe), QByteArray("-_8A_z4_"));
    EXPECT_EQ(tryDecodeBase64("+/8A/z4/"), bytes);
    EXPECT_EQ(tryDecodeBase64("-_8A_z4_", Base64Alphabet::urlSafe), bytes);
    // Empty text is valid and gives empty bytes; a refusal would be an empty optional, which
    // compares unequal.
    EXPECT_EQ(tryDecodeBase64(""), QByteArray());
    // One byte needs two characters and two pads, two bytes need three characters and one pad.
    EXPECT_EQ(tryDecodeBase64("QQ=="), QByteArray("A"));
    EXPECT_EQ(tryDecodeBase64("QUI="), QByteArray("AB"));
}

// Each byte string must have exactly one accepted spelling. "QR==" shows why the trailing bits
// matter: R is 17, binary 010001, and its last four bits belong to no byte. A loose decoder would
// drop them and return "A", the same as for "QQ==".
TEST(Base64, RefusesLooseForms)
{
    struct Case {
        const char *text;
        Base64Alphabet alphabet;
        const char *why;
    } cases[] = {
        {"QQ", Base64Alphabet::standard, "missing padding"},
        {"QQ=", Base64Alphabet::standard, "short padding"},
        {"Q===", Base64Alphabet::standard, "too much padding"},
        {"QQ==QQ==", Base64Alphabet::standard, "padding inside"},
        {"QR==", Base64Alphabet::standard, "non-zero trailing bits"},
        {"QU I=", Base64Alphabet::standard, "whitespace"},
        {"QUI=\n", Base64Alphabet::standard, "line break"},
        {"-_8A", Base64Alphabet::standard, "URL-safe characters in standard text"},
        {"+/8A", Base64Alphabet::urlSafe, "standard characters in URL-safe text"},
        {"QUJD!", Base64Alphabet::standard, "foreign character"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(tryDecodeBase64(c.text, c.alphabet)) << c.why;
        EXPECT_THROW(decodeBase64(c.text, c.alphabet), FormatException) << c.why;
    }
}

TEST(JsonHelpers, KeepKeyOrderAndRefuseBadInputWithoutQuotingIt)
{
    Json object;
    object["zeta"] = 1;
    object["alpha"] = toStd(QStringLiteral("ä"));
    EXPECT_EQ(jsonBytes(object), QByteArray("{\"zeta\":1,\"alpha\":\"\xC3\xA4\"}"));

    const Json parsed = parseJson("{\"b\":1,\"a\":2}");
    // A sorted map would put "a" first.
    EXPECT_EQ(parsed.begin().key(), "b");

    // In turn: cut short, text after the value, invalid UTF-8 inside a string, and nothing at all.
    const char *bad[] = {"{", "{\"a\":1} trailing", "\"\xC3\x28\"", ""};
    for (const char *b : bad) {
        try {
            parseJson(QByteArrayView(b), QStringLiteral("Bad item"));
            ADD_FAILURE() << b;
        } catch (const FormatException &e) {
            // The message is exactly the caller's label, so no part of the input can reach a log
            // through it.
            EXPECT_EQ(e.message(), QStringLiteral("Bad item"));
        }
    }
    EXPECT_EQ(jsonString(parsed.is_object() ? Json{{"k", "v"}} : Json{}, "k", QStringLiteral("x")), QStringLiteral("v"));
    // A key that is present with the wrong type is an error, and so is a value that is not an
    // object.
    EXPECT_THROW(jsonString(Json{{"k", 1}}, "k", QStringLiteral("x")), FormatException);
    EXPECT_THROW(jsonString(Json::array(), "k", QStringLiteral("x")), FormatException);
}

// The parser builds documents its own way; they must be what the library's
// own parser makes of the same text, key order and repeated keys included.
TEST(JsonHelpers, ParsesAsTheLibraryDoes)
{
    // The numbers sit at the edges: 12345678901234567890 is too large for a signed 64-bit integer
    // but fits an unsigned one, and -9223372036854775808 is the smallest signed one. The repeated
    // keys check where the later value ends up as well as which one wins.
    const char *texts[] = {
        "null", "true", "-0", "12345678901234567890", "-9223372036854775808", "1.5e300", "\"\\u00e4\\ud83d\\ude00\"",
        "[]", "{}", "[[],{},[{}]]", R"({"z":1,"a":[1,2,{"y":null,"b":false}],"m":{}})",
        R"({"k":1,"j":2,"k":3})", R"({"o":{"a":1},"o":{"b":2},"p":0})", R"([{"":0,"":{"":[]}}])",
        " \t\r\n{ \"a\" : [ 1 , 2 ] }\n",
    };
    for (const char *text : texts) {
        const Json ours = parseJson(QByteArrayView(text));
        const Json theirs = Json::parse(text);
        // Comparing the written bytes covers key order and number form; comparing the values below
        // covers their types in memory.
        EXPECT_EQ(jsonBytes(ours), jsonBytes(theirs)) << text;
        EXPECT_EQ(ours, theirs) << text;
    }
    const char *bad[] = {"[1,]", "{\"a\"}", "01", "1e999", "[1] [2]", "\"\\ud800\"", "{\"a\":1,}", "/* */1"};
    for (const char *text : bad)
        EXPECT_THROW(parseJson(QByteArrayView(text)), FormatException) << text;
}

TEST(JsonHelpers, RefuseNestingBeyondTheLimitWithoutRecursing)
{
    // nested(2, "[", "]") gives "[[]]"; an empty closer leaves the text unclosed.
    const auto nested = [](int levels, const char *open, const char *close) {
        return QByteArray(open).repeated(levels) + QByteArray(close).repeated(levels);
    };
    // The limit itself is still allowed; one level more is refused below.
    EXPECT_NO_THROW(parseJson(nested(kMaxJsonDepth, "[", "]")));
    // One array around kMaxJsonDepth - 1 objects comes to exactly the limit, so both kinds of
    // bracket share one count.
    EXPECT_NO_THROW(parseJson("[" + QByteArray("{\"a\":").repeated(kMaxJsonDepth - 1) + "0" +
                              QByteArray("}").repeated(kMaxJsonDepth - 1) + "]"));
    // Brackets inside strings are text, not nesting.
    EXPECT_NO_THROW(parseJson("[\"" + QByteArray("[{").repeated(1000) + "\\\"\"]"));
    // A parser that called itself for each level would run out of stack on a million of them. The
    // depth is also placed under an empty key with a sibling after it, and in text that never
    // closes.
    const QByteArray deep[] = {
        nested(kMaxJsonDepth + 1, "[", "]"),
        nested(1'000'000, "[", "]"),
        "{\"\":" + nested(1'000'000, "[", "]") + ",\"a\":0}",
        nested(1'000'000, "{\"a\":", "}"),
        nested(1'000'000, "[", ""),
    };
    for (const QByteArray &text : deep) {
        try {
            parseJson(text, QStringLiteral("Too deep"));
            ADD_FAILURE() << text.size();
        } catch (const FormatException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Too deep"));
        }
        // The depth check must reach its answer from the opening brackets, as the last text has no
        // closing ones.
        EXPECT_TRUE(nestsDeeperThan(QByteArrayView(text), kMaxJsonDepth));
    }
}

} // namespace
