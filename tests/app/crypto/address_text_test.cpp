/*
 * Tests that an address can be read out of the forms people paste or scan, and that bad input
 * fails with an exact message. The first two tests are tables run through parseAddressText(): one
 * expects the same address with an optional name, the other a format error. The third checks
 * formatAddressQr() against expected links and parses those links back. All three build their
 * inputs around one shared address, which some failure cases damage in a single character.
 */
#include "app/crypto/address_text.h"
#include "app/crypto/bech32.h"
#include "platform/core/errors.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Written in lower case because it is also the expected result: upper-case input must come back in
// this form.
const QString kAddress = QStringLiteral("cv1yfyjs50c4ghmj09l4ze2efm4t4583hmzmwzv8r6zugee06txqpasrqe94j");

// One accepted input. `what` labels it in failure output, and a `name` of nullopt means the parser
// must report no name at all, which differs from an empty one. The address needs no field because
// it is kAddress in each case.
struct ParseCase {
    const char *what;
    QString text;
    std::optional<QString> name;
};

} // namespace

TEST(AddressText, ParsesEveryForm)
{
    const QString upper = kAddress.toUpper();
    // Names come from the query or from the text before angle brackets; words around an address in
    // a sentence are not a name. Names are trimmed, and one left empty counts as none, so "%20%20"
    // gives nullopt. In "name=A&=x&&flag&name=Zo%C3%AB" the pair without a key, the empty pair and
    // the bare flag are passed over, and the second name replaces "A".
    const ParseCase cases[] = {
        {"bare", kAddress, std::nullopt},
        {"upper case", upper, std::nullopt},
        {"blanks around", QStringLiteral("  \t") + kAddress + QStringLiteral("\n"), std::nullopt},
        {"link", QStringLiteral("cv:") + kAddress, std::nullopt},
        {"link prefix in capitals and a blank", QStringLiteral("CV: ") + upper, std::nullopt},
        {"link with name", QStringLiteral("cv:") + kAddress + QStringLiteral("?name=Ann%20Lee&v=1"),
         QStringLiteral("Ann Lee")},
        {"plus as blank, trimmed", QStringLiteral("cv:") + kAddress + QStringLiteral("?v=1&name=+Ann+Lee+"),
         QStringLiteral("Ann Lee")},
        {"name of escaped blanks", QStringLiteral("cv:") + kAddress + QStringLiteral("?name=%20%20"), std::nullopt},
        {"last duplicate wins, odd pairs skipped",
         QStringLiteral("cv:") + kAddress + QStringLiteral("?name=A&=x&&flag&name=Zo%C3%AB"), QStringLiteral("Zoë")},
        {"named", QStringLiteral("Ann Lee <") + kAddress + QStringLiteral(">"), QStringLiteral("Ann Lee")},
        {"named, blanks inside brackets", QStringLiteral("Ann < ") + kAddress + QStringLiteral(" >"),
         QStringLiteral("Ann")},
        {"brackets only", QStringLiteral("<") + kAddress + QStringLiteral(">"), std::nullopt},
        {"name over two lines", QStringLiteral("Ann\nLee <") + kAddress + QStringLiteral(">"),
         QStringLiteral("Ann\nLee")},
        {"inside a sentence", QStringLiteral("Write to me at ") + kAddress + QStringLiteral(", thanks!"),
         std::nullopt},
        {"link with query inside a sentence",
         QStringLiteral("My link: cv:") + kAddress + QStringLiteral("?name=Ann+Lee&v=1 see you"),
         QStringLiteral("Ann Lee")},
        {"upper case inside a sentence", QStringLiteral("addr ") + upper + QStringLiteral(" ok"), std::nullopt},
        {"a cv1 without an address before the address", QStringLiteral("cv1! try ") + kAddress, std::nullopt},
        // A lone surrogate (a broken emoji) is text like any other.
        {"lone surrogate in the name", QStringLiteral("Ann") + QChar(0xD83D) + QStringLiteral(" <") + kAddress + u'>',
         QStringLiteral("Ann") + QChar(0xD83D)},
        {"lone surrogate in the sentence", QStringLiteral("hi ") + QChar(0xDE00) + QStringLiteral(" see ") + kAddress,
         std::nullopt},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.what);
        // An exception is turned into a failure of this case alone, so the remaining rows still
        // run; the trace above says which row it was.
        try {
            const ParsedAddress parsed = parseAddressText(c.text);
            EXPECT_EQ(parsed.address, kAddress);
            EXPECT_EQ(parsed.name, c.name);
        } catch (const platform::Exception &error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// Failures are all format errors: the error of the whole text when it holds
// no token, else the token's own; a badly encoded query included.
TEST(AddressText, Failures)
{
    QString changed = kAddress;
    // Swaps in a different letter that bech32 also allows, so the checksum is what fails and not
    // the character set. Here position 20 holds "z", which becomes "q"; the other branch keeps the
    // change real if the address ever has "q" there.
    changed[20] = changed[20] == u'q' ? u'p' : u'q';
    // The Kelvin sign lower-cases to "k" but is no address character: the
    // address refuses it, and the token found in the text ends before it.
    QString kelvin = QStringLiteral("cv1qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0s3qnjys");
    kelvin[kelvin.indexOf(u'k')] = QChar(0x212A);
    // Keys no honest peer has: of small order, or an honest key with its top bit set.
    QByteArray topBit = QByteArray::fromHex("22492851f8aa2fb93cbfa8b2aca7755d6878df62db84c38f42e23397e966007b");
    // Byte 31 is the last of the key: 0x7b becomes 0xfb. Encoding the altered key afterwards gives
    // it a matching checksum, so the failure comes from the key check and not from bech32.
    topBit[31] = char(quint8(topBit[31]) | 0x80);
    // Each input is paired with its exact message, since the wording shows which stage refused it.
    // Two escapes that look alike differ: "%zz" has two characters that are not hex digits, while
    // "%2" ends too early. Likewise "%C3%28" is well-formed escaping, but its bytes are not valid
    // UTF-8.
    const std::pair<QString, QString> cases[] = {
        {kelvin, QStringLiteral("Invalid bech32 checksum")},
        {QStringLiteral("cv:") + kelvin, QStringLiteral("Invalid bech32 checksum")},
        {encodeIdentityAddress(QByteArray(32, '\0')), QStringLiteral("Invalid X25519 public key")},
        {QStringLiteral("Ann <") + encodeIdentityAddress(topBit) + u'>', QStringLiteral("Invalid X25519 public key")},
        {QStringLiteral("cv:") + encodeIdentityAddress(topBit) + QStringLiteral("?name=Ann"),
         QStringLiteral("Invalid X25519 public key")},
        {QStringLiteral("hello world"), QStringLiteral("Invalid bech32 address")},
        {QStringLiteral("see ") + kelvin + QStringLiteral(" here"), QStringLiteral("Invalid bech32 checksum")},
        // Only the first address in a text is tried.
        {QStringLiteral("old ") + changed + QStringLiteral(", new ") + kAddress,
         QStringLiteral("Invalid bech32 checksum")},
        {QStringLiteral(""), QStringLiteral("Invalid bech32 address")},
        {QStringLiteral("bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4"), QStringLiteral("Expected HRP cv, got bc")},
        {QStringLiteral("see ") + changed + QStringLiteral(" here"), QStringLiteral("Invalid bech32 checksum")},
        {QStringLiteral("cv:") + kAddress + QStringLiteral("?name=%zz"), QStringLiteral("Invalid URL encoding")},
        {QStringLiteral("cv:") + kAddress + QStringLiteral("?name=%2"), QStringLiteral("Truncated URI")},
        {QStringLiteral("cv:") + kAddress + QStringLiteral("?name=Zoë"),
         QStringLiteral("Illegal percent encoding in URI")},
        {QStringLiteral("cv:") + kAddress + QStringLiteral("?name=%C3%28"),
         QStringLiteral("Invalid UTF-8 in address query")},
        {QStringLiteral("link: cv:") + kAddress + QStringLiteral("?name=%zz more"),
         QStringLiteral("Invalid URL encoding")},
        // A key is decoded before its value: its malformed UTF-8 is the
        // error, not the value's bad escape.
        {QStringLiteral("cv:") + kAddress + QStringLiteral("?%C3%28=%zz"),
         QStringLiteral("Invalid UTF-8 in address query")},
        // The address is checked before the query.
        {QStringLiteral("cv:") + changed + QStringLiteral("?name=%zz"), QStringLiteral("Invalid bech32 checksum")},
    };
    for (const auto &[text, message] : cases) {
        try {
            parseAddressText(text);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below, so it fails the test and ends the loop.
            ADD_FAILURE() << text.toStdString() << " was accepted";
        } catch (const platform::FormatException &error) {
            EXPECT_EQ(error.message(), message) << text.toStdString();
        }
    }
}

TEST(AddressText, QrLinkRoundTrip)
{
    // Each row holds the name given, the exact link expected and the name read back. Outer blanks
    // are trimmed but inner ones survive: "  Ann  Lee " becomes "Ann++Lee" and returns with both
    // blanks. A name of blanks alone adds no query. In the last row "&" and "/" are escaped as %26
    // and %2F, while "~" stays as it is.
    const std::tuple<std::optional<QString>, QString, std::optional<QString>> cases[] = {
        {std::nullopt, QStringLiteral("cv:") + kAddress, std::nullopt},
        {QStringLiteral("   "), QStringLiteral("cv:") + kAddress, std::nullopt},
        {QStringLiteral("  Ann  Lee "), QStringLiteral("cv:") + kAddress + QStringLiteral("?name=Ann++Lee"),
         QStringLiteral("Ann  Lee")},
        {QStringLiteral("Zoë & co/1~x"),
         QStringLiteral("cv:") + kAddress + QStringLiteral("?name=Zo%C3%AB+%26+co%2F1~x"),
         QStringLiteral("Zoë & co/1~x")},
    };
    for (const auto &[name, link, parsedName] : cases) {
        EXPECT_EQ(formatAddressQr(kAddress, name), link);
        // Parses the expected link rather than the formatter's output, so a formatting mistake
        // does not also show up as a parsing one.
        const ParsedAddress parsed = parseAddressText(link);
        EXPECT_EQ(parsed.address, kAddress);
        EXPECT_EQ(parsed.name, parsedName);
    }
}
