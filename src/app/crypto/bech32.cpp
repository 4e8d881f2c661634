/*
 * Turns bytes into address text and back by regrouping 8-bit bytes as 5-bit values, each written
 * as one character. Encoding appends six checksum characters computed over the prefix and the
 * values. Decoding checks the text's shape, prefix, characters and checksum in the shared decoder,
 * then the padding and the key length in decodeBech32. The order of these checks matters, since
 * the first that fails decides the error message.
 */
#include "app/crypto/bech32.h"

#include "app/crypto/bech32_internal.h"

#include "platform/core/errors.h"

#include <QList>

namespace corvane {

namespace {

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr char kHrp[] = "cv";
constexpr int kChecksumLength = 6;
// Only decoding applies this limit. A 32-byte key stays well below it: 3 characters of prefix and
// separator, 52 values and 6 of checksum make 61.
constexpr int kMaxLength = 90;

// The bound of 32 leaves out the array's closing NUL, so a NUL character in a text is refused like
// other foreign characters.
int charsetIndex(char16_t c)
{
    for (int i = 0; i < 32; ++i) {
        if (kCharset[i] == c)
            return i;
    }
    return -1;
}

// Keeps a 30-bit remainder: each step shifts in one 5-bit value, and each set bit among the five
// pushed out at the top mixes in its generator. A sequence that ends in its right checksum gives
// 1.
quint32 polymod(const QList<quint8> &values)
{
    static constexpr quint32 generator[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    quint32 checksum = 1;
    for (quint8 value : values) {
        const quint32 top = checksum >> 25;
        checksum = ((checksum & 0x1ffffff) << 5) ^ value;
        for (int i = 0; i < 5; ++i) {
            if ((top >> i) & 1)
                checksum ^= generator[i];
        }
    }
    return checksum;
}

// Feeds the prefix into the checksum as the high bits of each character, a zero, then the low five
// bits: "cv" becomes 3, 3, 0, 3, 22.
QList<quint8> hrpExpand(const QString &hrp)
{
    QList<quint8> out;
    for (QChar c : hrp)
        out.append(quint8(c.unicode() >> 5));
    out.append(0);
    for (QChar c : hrp)
        out.append(quint8(c.unicode() & 31));
    return out;
}

QList<quint8> bytesToFiveBits(QByteArrayView data)
{
    QList<quint8> out;
    out.reserve(data.size() * 8 / 5 + 1);
    quint32 accumulator = 0;
    int bits = 0;
    for (char byte : data) {
        // Old bits may run off the top: they have been written out already, and at most 12 are
        // still pending.
        accumulator = (accumulator << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.append(quint8((accumulator >> bits) & 31));
        }
    }
    // The rest is filled up with zero bits on the right: the single byte 0xff gives 31 and then
    // 28.
    if (bits > 0)
        out.append(quint8((accumulator << (5 - bits)) & 31));
    return out;
}

[[noreturn]] void fail(const QString &message) { throw platform::FormatException(message); }

} // namespace

QString encodeBech32(QByteArrayView data)
{
    const QList<quint8> values = bytesToFiveBits(data);
    QList<quint8> checked = hrpExpand(QLatin1String(kHrp)) + values;
    // Six zeros hold the places of the checksum while it is computed. The XOR with 1 makes the
    // finished sequence come out as 1 in polymod.
    checked.append(QList<quint8>(kChecksumLength, 0));
    const quint32 mod = polymod(checked) ^ 1;
    QString text = QLatin1String(kHrp) + QLatin1Char('1');
    text.reserve(text.size() + values.size() + kChecksumLength);
    for (quint8 value : values)
        text.append(QLatin1Char(kCharset[value]));
    for (int i = 0; i < kChecksumLength; ++i)
        text.append(QLatin1Char(kCharset[(mod >> (5 * (5 - i))) & 31]));
    return text;
}

QString encodeIdentityAddress(QByteArrayView publicKey)
{
    if (publicKey.size() != 32)
        throw platform::ArgumentError(QStringLiteral("X25519 public key must be 32 bytes"));
    return encodeBech32(publicKey);
}

namespace bech32_internal {

Decoded decode(const QString &input, const std::optional<QString> &expectedHrp)
{
    // ASCII letters only: Unicode rules fold look-alikes such as the Kelvin
    // sign to an ASCII letter, while an address is ASCII; anything else stays
    // as it is and fails the character checks below.
    QString text = input;
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    // The character set has no "1", so the last one must be the separator, even if the prefix
    // holds others.
    const qsizetype separator = text.lastIndexOf(QLatin1Char('1'));
    // A separator below 1 means that it is missing (-1) or that the prefix is empty (0).
    if (separator < 1 || text.size() - separator - 1 < kChecksumLength || text.size() > kMaxLength)
        fail(QStringLiteral("Invalid bech32 address"));
    Decoded decoded;
    decoded.hrp = text.left(separator);
    if (expectedHrp && decoded.hrp != *expectedHrp)
        fail(QStringLiteral("Expected HRP %1, got ").arg(*expectedHrp) + decoded.hrp);
    // Must come before the checksum, because hrpExpand narrows each character to 8 bits.
    for (QChar c : decoded.hrp) {
        if (c.unicode() < 33 || c.unicode() > 126)
            fail(QStringLiteral("Invalid bech32 address"));
    }
    QList<quint8> &values = decoded.values;
    values.reserve(text.size() - separator - 1);
    for (qsizetype i = separator + 1; i < text.size(); ++i) {
        const int value = charsetIndex(text[i].unicode());
        if (value < 0)
            fail(QStringLiteral("Invalid bech32 character"));
        values.append(quint8(value));
    }
    if (polymod(hrpExpand(decoded.hrp) + values) != 1)
        fail(QStringLiteral("Invalid bech32 checksum"));
    // Cannot go below zero: at least six characters after the separator were required above.
    values.resize(values.size() - kChecksumLength);
    return decoded;
}

} // namespace bech32_internal

QByteArray decodeBech32(const QString &input)
{
    const QList<quint8> values = bech32_internal::decode(input, QLatin1String(kHrp)).values;
    QByteArray bytes;
    quint32 accumulator = 0;
    int bits = 0;
    for (quint8 value : values) {
        // Twelve bits are enough: at most 7 are pending when 5 more arrive.
        accumulator = ((accumulator << 5) | value) & 0xfff;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char((accumulator >> bits) & 0xff));
        }
    }
    // The 52 values of a key hold 260 bits, 4 more than 32 bytes need, and those must be zero;
    // otherwise several texts would decode to the same key. Five or more left over would be a
    // whole needless character.
    if (bits >= 5 || (accumulator & ((1u << bits) - 1)) != 0)
        fail(QStringLiteral("Invalid bit padding"));
    if (bytes.size() != 32)
        fail(QStringLiteral("Expected 32-byte pubkey, got %1").arg(bytes.size()));
    return bytes;
}

} // namespace corvane
