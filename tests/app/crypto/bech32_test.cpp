/*
 * Checks Bech32 text in both directions: the generic decoder against fixed vectors, then the cv
 * address functions by round trips and by the exact message of each refusal. The round trips send
 * random 32-byte keys through encodeIdentityAddress and back through decodeBech32. Several refusal
 * cases are kAddress with one edit, run through formatError, which turns a thrown FormatException
 * into its text so that a table can compare it.
 */
#include "app/crypto/bech32.h"
#include "app/crypto/bech32_internal.h"
#include "app/crypto/primitives.h"
#include "platform/core/errors.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Two prefix characters, the separator, 52 data characters (256 bits in groups of 5, rounded up)
// and 6 of checksum: 61 in all. The tests cut and edit it by index, so a replacement must be
// valid, lower-case and just as long.
const QString kAddress = QStringLiteral("cv1yfyjs50c4ghmj09l4ze2efm4t4583hmzmwzv8r6zugee06txqpasrqe94j");

QString formatError(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const platform::FormatException &error) {
        return error.message();
    }
    // Matches no expected message, so a decode that wrongly succeeds shows up as a failed
    // comparison.
    return QStringLiteral("<no format error>");
}

} // namespace

// BIP-173 test vectors through the generic decoder.
TEST(Bech32, Bip173Vectors)
{
    // The separator is the last 1 in the text, so a prefix may hold a 1 itself: in the entry
    // starting with 11 the prefix is the single character 1.
    const char *valid[] = {
        "A12UEL5L",
        "a12uel5l",
        "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs",
        "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
        "11qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqc8247j",
        "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w",
        "?1ezyfcl",
    };
    for (const char *text : valid)
        EXPECT_NO_THROW(bech32_internal::decode(QString::fromLatin1(text), std::nullopt)) << text;

    const QString invalid[] = {
        QChar(0x20) + QStringLiteral("1nwldj5"),
        QChar(0x7F) + QStringLiteral("1axkwrx"),
        QChar(0x80) + QStringLiteral("1eym55h"),
        QStringLiteral("an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pvx"),
        QStringLiteral("pzry9x0s0muk"),
        QStringLiteral("1pzry9x0s0muk"),
        QStringLiteral("x1b4n0q5v"),
        QStringLiteral("li1dgmt3"),
        QStringLiteral("de1lg7wt") + QChar(0xFF),
        QStringLiteral("A1G7SGD8"),
        QStringLiteral("10a06t8"),
        QStringLiteral("1qzzfhee"),
    };
    for (const QString &text : invalid)
        EXPECT_THROW(bech32_internal::decode(text, std::nullopt), platform::FormatException) << text.toStdString();
}

TEST(Bech32, AddressRoundTrip)
{
    for (int i = 0; i < 50; ++i) {
        const QByteArray key = randomBytes(32);
        const QString address = encodeIdentityAddress(key);
        ASSERT_EQ(address.size(), 61);
        ASSERT_TRUE(address.startsWith(QLatin1String("cv1")));
        ASSERT_EQ(address, address.toLower());
        ASSERT_EQ(decodeBech32(address), key);
        ASSERT_EQ(decodeBech32(address.toUpper()), key);
    }
    QString mixed = kAddress;
    // Gives a text starting with Cv1. BIP-173 has decoders refuse mixed case; decodeBech32 folds
    // it instead.
    for (qsizetype i = 0; i < mixed.size(); i += 2)
        mixed[i] = mixed[i].toUpper();
    EXPECT_EQ(decodeBech32(mixed), decodeBech32(kAddress));
    // 160 bits split evenly into 32 groups of 5, so no padding is added.
    EXPECT_EQ(encodeBech32(QByteArray(20, 0)).size(), 3 + 32 + 6);
    try {
        encodeIdentityAddress(QByteArray(31, 0));
        ADD_FAILURE();
    } catch (const platform::ArgumentError &error) {
        EXPECT_EQ(error.message(), "X25519 public key must be 32 bytes");
    }
}

// Each failure has its exact text, in the order of the checks.
TEST(Bech32, DecodeErrors)
{
    QString changed = kAddress;
    // The new character must be a Bech32 one and differ from the old, or the checksum would not be
    // what fails. Index 20 holds z, which becomes q.
    changed[20] = changed[20] == u'q' ? u'p' : u'q';
    // Some inputs are wrong in two ways and so pin the order of the checks: the b, i and o edits
    // also break the checksum but must report the character. The upper-case foreign address must
    // report its prefix already folded to bc.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("cvqqqqqqqq"), QStringLiteral("Invalid bech32 address")},
        {QStringLiteral("1qqqqqqqq"), QStringLiteral("Invalid bech32 address")},
        {QStringLiteral("cv1qqqqq"), QStringLiteral("Invalid bech32 address")},
        {kAddress + QString(30, u'q'), QStringLiteral("Invalid bech32 address")},
        {QStringLiteral("BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4"), QStringLiteral("Expected HRP cv, got bc")},
        {kAddress.left(30) + u'b' + kAddress.mid(31), QStringLiteral("Invalid bech32 character")},
        {kAddress.left(30) + u'i' + kAddress.mid(31), QStringLiteral("Invalid bech32 character")},
        {kAddress.left(30) + u'o' + kAddress.mid(31), QStringLiteral("Invalid bech32 character")},
        {changed, QStringLiteral("Invalid bech32 checksum")},
        // An extra 1 moves the separator: the part before it is no longer cv.
        {kAddress.left(30) + u'1' + kAddress.mid(31), QStringLiteral("Expected HRP cv, got ") + kAddress.left(30)},
        // 20 data bytes with a correct checksum.
        {QStringLiteral("cv1qqqsyqcyq5rqwzqfpg9scrgwpugpzysnl5u0ym"), QStringLiteral("Expected 32-byte pubkey, got 20")},
        // Checksums correct; the last value carries a set padding bit, or a
        // lone value leaves five bits over.
        {QStringLiteral("cv1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqp9zv9em"), QStringLiteral("Invalid bit padding")},
        {QStringLiteral("cv1qm85gqp"), QStringLiteral("Invalid bit padding")},
    };
    for (const auto &[text, message] : cases)
        EXPECT_EQ(formatError([&] { decodeBech32(text); }), message) << text.toStdString();

    // Only ASCII letters are folded: the Kelvin sign, which Unicode folds to
    // "k", is no Bech32 character, whatever the case of the rest.
    QString kelvin = QStringLiteral("cv1qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0s3qnjys");
    // Shows that the text is valid before the edit, so the refusals below come from the Kelvin
    // sign alone.
    ASSERT_EQ(decodeBech32(kelvin).size(), 32);
    kelvin[kelvin.indexOf(u'k')] = QChar(0x212A);
    for (const QString &text : {kelvin, kelvin.toUpper()})
        EXPECT_EQ(formatError([&] { decodeBech32(text); }), QStringLiteral("Invalid bech32 character"))
            << text.toStdString();

}
