/*
 * Builds the identity record in one of two ways: derived from a seed through HKDF, or read back
 * from JSON with each field checked. toJson and fromJson share the names in kFields, so what one
 * writes the other finds. Private keys travel as SecretBytes and are moved, not copied, into the
 * record. digestDigits stands apart and turns bytes into a number that people can read aloud.
 */
#include "app/crypto/identity_keys.h"

#include "app/crypto/bech32.h"
#include "platform/core/errors.h"

namespace corvane {

namespace {

constexpr const char *kFields[4] = {"x25519Private", "x25519Public", "ed25519Private", "ed25519Public"};

// The identity item is a secret: messages name the field, never the value.
SecretBytes keyFromJson(const platform::Json &json, const char *field)
{
    const auto it = json.find(field);
    if (it == json.end() || !it->is_string())
        throw platform::FormatException(QStringLiteral("Identity keys: %1 is missing or not text").arg(QLatin1String(field)));
    const std::string &text = it->get_ref<const std::string &>();
    if (text.size() != 64)
        throw platform::FormatException(QStringLiteral("Identity keys: %1 must be 32 bytes").arg(QLatin1String(field)));
    SecretBytes bytes(32);
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Two digits make one byte: "a5" gives 10 and 5, and 10 << 4 | 5 is 165. A throw halfway wipes
    // the bytes decoded so far, because SecretBytes clears itself on unwinding.
    for (int i = 0; i < 32; ++i) {
        const int high = nibble(text[size_t(2 * i)]);
        const int low = nibble(text[size_t(2 * i + 1)]);
        if (high < 0 || low < 0)
            throw platform::FormatException(
                QStringLiteral("Identity keys: %1 is not hexadecimal").arg(QLatin1String(field)));
        bytes.data()[i] = char(high << 4 | low);
    }
    return bytes;
}

std::string toHex(QByteArrayView bytes) { return bytes.toByteArray().toHex().toStdString(); }

} // namespace

// Takes the keys as they are, without a size check: fromJson has checked the lengths before it
// gets here, and the derivation yields 32 bytes each.
IdentityKeys::IdentityKeys(SecretBytes x25519Private, QByteArray x25519Public, SecretBytes ed25519Private,
                           QByteArray ed25519Public)
    : m_x25519Private(std::move(x25519Private)), m_x25519Public(std::move(x25519Public)),
      m_ed25519Private(std::move(ed25519Private)), m_ed25519Public(std::move(ed25519Public))
{
}

QString IdentityKeys::address() const { return encodeIdentityAddress(m_x25519Public); }

X25519KeyPair IdentityKeys::x25519KeyPair() const { return {m_x25519Private, m_x25519Public}; }

platform::Json IdentityKeys::toJson() const
{
    platform::Json json = platform::Json::object();
    json[kFields[0]] = toHex(m_x25519Private);
    json[kFields[1]] = toHex(m_x25519Public);
    json[kFields[2]] = toHex(m_ed25519Private);
    json[kFields[3]] = toHex(m_ed25519Public);
    return json;
}

IdentityKeys IdentityKeys::fromJson(const platform::Json &json)
{
    if (!json.is_object())
        throw platform::FormatException(QStringLiteral("Identity keys: not an object"));
    // One after the other, in field order: arguments of a call are evaluated
    // in no fixed order, and a damaged item must name its first bad field.
    SecretBytes x25519Private = keyFromJson(json, kFields[0]);
    // The temporary SecretBytes lives to the end of the statement, so its view is valid while the
    // copy is made.
    QByteArray x25519Public = keyFromJson(json, kFields[1]).view().toByteArray();
    SecretBytes ed25519Private = keyFromJson(json, kFields[2]);
    QByteArray ed25519Public = keyFromJson(json, kFields[3]).view().toByteArray();
    return IdentityKeys(std::move(x25519Private), std::move(x25519Public), std::move(ed25519Private),
                        std::move(ed25519Public));
}

IdentityKeys identityKeysFromSeed(QByteArrayView seed)
{
    if (seed.size() != 64)
        throw platform::ArgumentError(QStringLiteral("Seed must be 64 bytes"));
    // The label separates the two keys drawn from one seed. Changing it would change the address
    // that a seed phrase gives.
    X25519KeyPair pair = x25519KeyPairFromSeed(hkdfSha256(seed, {}, "corvane/x25519/v1", 32));
    // The stored Ed25519 private key is this 32-byte seed, not libsodium's 64-byte secret key;
    // fromJson relies on that size.
    SecretBytes edSeed = hkdfSha256(seed, {}, "corvane/ed25519/v1", 32);
    QByteArray edPublic = ed25519PublicKeyFromSeed(edSeed);
    return IdentityKeys(std::move(pair.privateKey), std::move(pair.publicKey), std::move(edSeed), std::move(edPublic));
}

// The seed is taken by value so that the coroutine frame owns it and wipes it. The body has no
// co_await: the derivation runs on the thread that runs the coroutine.
QCoro::Task<IdentityKeys> deriveIdentityKeysFromSeed(SecretBytes seed)
{
    co_return identityKeysFromSeed(seed);
}

QString digestDigits(QByteArrayView bytes)
{
    const QByteArray digest = sha256(bytes);
    // Ten bytes are 80 bits, too many for a 64-bit integer. The largest value, 2^80 - 1, has
    // exactly 25 digits and reads "12089 25819 61462 91747 06175".
    unsigned __int128 value = 0;
    for (int i = 0; i < 10; ++i)
        value = (value << 8) | quint8(digest[i]);
    char digits[25];
    // Filled from the last digit backwards, so a small value gets its leading zeros without a
    // separate step.
    for (int i = 24; i >= 0; --i) {
        digits[i] = char('0' + int(value % 10));
        value /= 10;
    }
    QString text;
    text.reserve(29);
    for (int i = 0; i < 25; ++i) {
        if (i > 0 && i % 5 == 0)
            text.append(QLatin1Char(' '));
        text.append(QLatin1Char(digits[i]));
    }
    return text;
}

} // namespace corvane
