/*
 * Pins the derivation of an identity's keys and address from a BIP-39 seed, the JSON form of those
 * keys and the digit form of a key's digest. One fixed phrase feeds the tests: its words become a
 * seed, the seed becomes an IdentityKeys, and that is compared with known values, sent through
 * JSON and back, or damaged before loading. The tests share no state, so they can run in any
 * order.
 */
#include "app/crypto/bech32.h"
#include "app/crypto/bip39.h"
#include "app/crypto/identity_keys.h"
#include "platform/core/errors.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using testing_support::runSync;

namespace {

SecretBytes abandonAboutSeed()
{
    // The space that ends the first literal matters: without it two words would fuse and split
    // would return 11 entries instead of 12.
    return mnemonicToSeed(QString::fromLatin1("abandon abandon abandon abandon abandon abandon abandon abandon "
                                              "abandon abandon abandon about")
                              .split(u' '));
}

} // namespace

// Expected keys computed independently (Python, the cryptography package:
// HKDF-SHA256, X25519, Ed25519) from the BIP-39 seed of "abandon ×11 about".
TEST(IdentityKeys, DerivationFromSeed)
{
    // Runs the asynchronous derivation to its end; the direct identityKeysFromSeed must give equal
    // keys below, so the two paths cannot drift apart.
    const IdentityKeys keys = runSync(deriveIdentityKeysFromSeed(abandonAboutSeed()));
    EXPECT_EQ(keys.x25519Private().toHex(), "6045723da51e53ea399576b1c944c890aa813fb5203b7c75e1c6ae91f1378e73");
    EXPECT_EQ(keys.x25519Public().toHex(), "22492851f8aa2fb93cbfa8b2aca7755d6878df62db84c38f42e23397e966007b");
    EXPECT_EQ(keys.ed25519Private().toHex(), "d4352a6e929b233c01fcdb82c8c1cee3340726f9207db7b14b6cd1097f41770a");
    EXPECT_EQ(keys.ed25519Public().toHex(), "62d048714df895e73a183d43151480581aae1549c3b88668fa4c7e53e9154635");
    // The text after cv1 starts with the X25519 public key in 5-bit groups: bytes 22 49 give
    // 00100, 01001, 00100, which bech32 writes as y, f, y. The 32 bytes take 52 characters and the
    // checksum 6.
    EXPECT_EQ(keys.address(), "cv1yfyjs50c4ghmj09l4ze2efm4t4583hmzmwzv8r6zugee06txqpasrqe94j");
    EXPECT_EQ(identityKeysFromSeed(abandonAboutSeed()), keys);

    // The stored private key is already clamped and belongs to the public key.
    EXPECT_EQ(x25519Clamp(keys.x25519Private()), keys.x25519Private());
    EXPECT_EQ(x25519PublicKey(keys.x25519Private()), keys.x25519Public());
    EXPECT_EQ(keys.x25519KeyPair().privateKey, keys.x25519Private());
    // A BIP-39 seed has 64 bytes; a 32-byte one is refused, not stretched.
    EXPECT_THROW(identityKeysFromSeed(QByteArray(32, 0)), platform::ArgumentError);
}

// Field order is part of the format: a JSON type that sorted its keys would put ed25519Private
// first and fail here.
TEST(IdentityKeys, JsonRoundTripInFieldOrder)
{
    const IdentityKeys keys = identityKeysFromSeed(abandonAboutSeed());
    const platform::Json json = keys.toJson();
    std::vector<std::string> order;
    for (const auto &item : json.items()) {
        order.push_back(item.key());
        const std::string value = item.value().get<std::string>();
        // 64 digits are one 32-byte key, leading zeros included.
        EXPECT_EQ(value.size(), 64u);
        EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"x25519Private", "x25519Public", "ed25519Private", "ed25519Public"}));
    EXPECT_EQ(IdentityKeys::fromJson(json), keys);

    // Keys are written in lower case, but reading must take upper case as well.
    platform::Json upper = json;
    for (auto &item : upper.items())
        item.value() = QString::fromStdString(item.value().get<std::string>()).toUpper().toStdString();
    EXPECT_EQ(IdentityKeys::fromJson(upper), keys);
}

// A damaged identity item fails to load with a message that names the field
// and never quotes the secret value.
TEST(IdentityKeys, FromJsonRefusesDamagedItems)
{
    const platform::Json good = identityKeysFromSeed(abandonAboutSeed()).toJson();
    const std::string secret = good["x25519Private"].get<std::string>();
    struct Case {
        const char *what;
        platform::Json json;
    };
    std::vector<Case> cases;
    // Damages a fresh copy of the good item, so a refusal cannot be due to an earlier case's
    // change.
    auto with = [&](const char *what, auto change) {
        platform::Json json = good;
        change(json);
        cases.push_back({what, json});
    };
    with("short", [&](auto &j) { j["x25519Private"] = secret.substr(0, 62); });
    with("odd length", [&](auto &j) { j["x25519Private"] = secret + "0"; });
    with("long", [&](auto &j) { j["x25519Private"] = secret + "00"; });
    with("empty", [&](auto &j) { j["ed25519Public"] = ""; });
    with("not hex", [&](auto &j) { j["x25519Private"] = secret.substr(0, 62) + "zz"; });
    // Still 64 characters long, but a parser that reads each pair as a signed number would take +f
    // as 15.
    with("signed pair", [&](auto &j) { j["x25519Private"] = "+f" + secret.substr(2); });
    with("missing", [&](auto &j) { j.erase("x25519Public"); });
    with("number", [&](auto &j) { j["ed25519Private"] = 5; });
    cases.push_back({"array", platform::Json::array()});

    // Two damaged fields: the first in field order is the one named.
    platform::Json twoBad = good;
    twoBad.erase("x25519Private");
    twoBad["ed25519Public"] = "zz";
    try {
        IdentityKeys::fromJson(twoBad);
        ADD_FAILURE() << "two damaged fields were accepted";
    } catch (const platform::FormatException &error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("x25519Private"))) << error.what();
    }
    for (const Case &c : cases) {
        try {
            IdentityKeys::fromJson(c.json);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const platform::FormatException &error) {
            // The cut and lengthened values still begin with these 16 digits, so a message that
            // quoted them would be caught.
            EXPECT_FALSE(error.message().contains(QString::fromStdString(secret.substr(0, 16)))) << c.what;
        }
    }
}

TEST(IdentityKeys, DigestDigits)
{
    const IdentityKeys keys = identityKeysFromSeed(abandonAboutSeed());
    // Independently computed (Python hashlib).
    EXPECT_EQ(digestDigits(keys.x25519Public()), "03770 96166 33401 71048 96277");
    // SHA-256("88484") begins 0000a456…: the leading zeros are kept.
    EXPECT_EQ(digestDigits("88484"), "00000 11841 90703 75760 37790");
    // Five groups of five digits and four spaces make 29, even for empty input.
    EXPECT_EQ(digestDigits(QByteArray()).size(), 29);
}
