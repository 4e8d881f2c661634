/*
 * Checks the hashes, key derivation, curve operations, cipher, random source and secret buffers
 * against published vectors and, for the cipher, against libsodium run side by side. Fixed vectors
 * prove single points; random keys, nonces and lengths cover the ground between them. The later
 * tests turn to memory: what a secret buffer holds when it is released, and what a failed
 * decryption leaves in the caller's buffer. Those on released buffers go through a global list
 * filled by an observer, which has to be installed before the buffers under test are made and
 * removed after they are gone.
 */
#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"

#include "platform/core/errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <type_traits>
#include <vector>

using namespace corvane;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
QByteArray toHex(QByteArrayView bytes) { return bytes.toByteArray().toHex(); }

// One row of the HMAC table. Both functions take key and data as views in that order, so one
// pointer type serves for both; the texts end at their terminating zero, so a row cannot hold
// binary data with zeros in it.
struct HashCase {
    const char *name;
    QByteArray (*fn)(QByteArrayView, QByteArrayView);
    const char *key;
    const char *data;
    const char *expected;
};

} // namespace

// FIPS 180-2 "abc" digests; RFC 4231 test case 2 for HMAC.
TEST(CryptoPrimitives, HashesAndMacsMatchPublishedValues)
{
    EXPECT_EQ(toHex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(toHex(sha512("abc")), "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    const HashCase cases[] = {
        {"hmac-sha256", hmacSha256, "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"hmac-sha512", hmacSha512, "Jefe", "what do ya want for nothing?",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    };
    // The name is printed on failure, since the loop gives both rows the same source line.
    for (const auto &c : cases)
        EXPECT_EQ(toHex(c.fn(c.key, c.data)), c.expected) << c.name;
}

TEST(CryptoPrimitives, StreamedSha256EqualsOneShotAndFileDigest)
{
    // 3 MiB and 7 bytes is 3145735, so the loop below adds 31 pieces of 100000 and a last one of
    // 45735. Neither size is a multiple of the other, and the short tail exercises the min.
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 7);
    Sha256Stream stream;
    for (qsizetype at = 0; at < data.size(); at += 100000)
        stream.add(QByteArrayView(data).sliced(at, std::min<qsizetype>(100000, data.size() - at)));
    EXPECT_EQ(stream.finish(), sha256(data));
    // A finished stream cannot be extended: adding more must throw, not quietly start a new
    // digest.
    EXPECT_THROW(stream.add("x"), platform::StateError);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    // Closing flushes the buffered bytes; sha256File opens the path by itself and could otherwise
    // read a shorter file.
    file.close();
    EXPECT_EQ(sha256File(path), sha256(data));
    EXPECT_THROW(sha256File(dir.filePath(QStringLiteral("missing"))), platform::FileSystemException);
}

// RFC 7914 §11 (PBKDF2-HMAC-SHA256); the SHA-512 variant is covered by the
// BIP-39 seed vectors.
TEST(CryptoPrimitives, Pbkdf2)
{
    EXPECT_EQ(toHex(pbkdf2HmacSha256("passwd", "salt", 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    // Only the length is checked here: an empty password and salt are valid input and must not be
    // refused.
    EXPECT_EQ(pbkdf2HmacSha512("", "", 1, 64).size(), 64);
    // PBKDF2 is defined for one iteration or more, so zero is an error and not an unstretched
    // result.
    EXPECT_THROW(pbkdf2HmacSha256("p", "s", 0, 32), platform::ArgumentError);
}

// RFC 5869 appendix A.1 and A.3 (A.3: empty salt and info).
TEST(CryptoPrimitives, HkdfSha256)
{
    // 42 bytes need two rounds of the expand step, 32 from the first and 10 from the second, so
    // the chaining between rounds and the final cut are both covered.
    EXPECT_EQ(toHex(hkdfSha256(QByteArray(22, '\x0b'), hex("000102030405060708090a0b0c"),
                               hex("f0f1f2f3f4f5f6f7f8f9"), 42)),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    EXPECT_EQ(toHex(hkdfSha256(QByteArray(22, '\x0b'), {}, {}, 42)),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
    // Empty input keying material is allowed; an empty array has no buffer
    // at all. Expected value: Python hmac/hashlib, extract then expand.
    EXPECT_EQ(toHex(hkdfSha256(QByteArray(), {}, {}, 32)),
              "eb70f01dede9afafa449eee1b1286504e1f62388b3f7dd4f956697b0e828fe18");
}

// RFC 7748 §5.2 (scalar multiplication) and §6.1 (Diffie-Hellman).
TEST(CryptoPrimitives, X25519)
{
    // This scalar is not clamped: its first byte a5 has low bits 101 and its last byte c4 has the
    // top bit set. The result matches only if the function clamps its private key itself.
    EXPECT_EQ(toHex(x25519SharedSecret(hex("a54f4c828768a77796d343651b334a1868cc800ff7302462a754596d7106aaec"),
                                       hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))),
              "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
    // The public value ends in 93, so its top bit is set. X25519 ignores that bit, so the exchange
    // accepts it here, while isCanonicalX25519PublicKey refuses such a key.
    EXPECT_EQ(toHex(x25519SharedSecret(hex("4b6df7f2b48fa0159d452f79d8d54fc34946dd521528959472f88922eced64ae"),
                                       hex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493"))),
              "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");

    // Raw, unclamped scalars again: 77 has all three low bits set. x25519PublicKey and
    // x25519SharedSecret must clamp alike, or the two sides would not meet in one secret.
    const QByteArray alicePrivate = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bobPrivate = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const QByteArray alicePublic = x25519PublicKey(alicePrivate);
    const QByteArray bobPublic = x25519PublicKey(bobPrivate);
    EXPECT_EQ(toHex(alicePublic), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(toHex(bobPublic), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const char *shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    EXPECT_EQ(toHex(x25519SharedSecret(alicePrivate, bobPublic)), shared);
    EXPECT_EQ(toHex(x25519SharedSecret(bobPrivate, alicePublic)), shared);

    // A clamped pair from a seed: the public key is that of the clamped scalar.
    const X25519KeyPair pair = x25519KeyPairFromSeed(QByteArray(32, '\xff'));
    // The three low bits are clear, which makes the scalar a multiple of 8 and cancels any
    // small-order part of a peer's point.
    EXPECT_EQ(quint8(pair.privateKey[0]) & 7, 0);
    // Of the two top bits, bit 255 must be clear and bit 254 set, hence 0x40 under the mask 0xC0.
    EXPECT_EQ(quint8(pair.privateKey[31]) & 0xC0, 0x40);
    // Clamping twice changes nothing, so a stored clamped key can safely go through functions that
    // clamp again.
    EXPECT_EQ(x25519Clamp(pair.privateKey), pair.privateKey);
    EXPECT_EQ(x25519PublicKey(pair.privateKey), pair.publicKey);

    // A small-order point (here zero) is refused instead of giving a zero secret.
    EXPECT_THROW(x25519SharedSecret(alicePrivate, QByteArray(32, '\0')), platform::ArgumentError);
    // One byte short is an argument error too; the key is not padded.
    EXPECT_THROW(x25519SharedSecret(alicePrivate, QByteArray(31, '\1')), platform::ArgumentError);
}

// RFC 8032 §7.1, tests 1 to 3.
TEST(CryptoPrimitives, Ed25519PublicKeyFromSeed)
{
    const std::pair<const char *, const char *> cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"},
    };
    for (const auto &[seed, expected] : cases)
        EXPECT_EQ(toHex(ed25519PublicKeyFromSeed(hex(seed))), expected);
    // The private key here is the 32-byte seed. The 64-byte form some libraries use, seed followed
    // by public key, must not be taken for it.
    EXPECT_THROW(ed25519PublicKeyFromSeed(QByteArray(64, '\0')), platform::ArgumentError);
}

namespace {

// Seals with libsodium's own XChaCha20-Poly1305 as the reference for our composition. The output
// is the ciphertext followed by the 16-byte tag. The C call gets no key or nonce length, so
// callers must pass exactly 32 and 24 bytes or it reads past the arrays.
QByteArray sodiumSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plain,
                      const QByteArray &ad = {})
{
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char *>(out.data()), &written, reinterpret_cast<const unsigned char *>(plain.data()),
        plain.size(), reinterpret_cast<const unsigned char *>(ad.data()), ad.size(), nullptr,
        reinterpret_cast<const unsigned char *>(nonce.data()), reinterpret_cast<const unsigned char *>(key.data()));
    // The count written includes the tag, so for the one-shot form it equals the size allocated
    // above.
    out.resize(qsizetype(written));
    return out;
}

// Tells whether libsodium accepts the sealed bytes without associated data; the plaintext is
// dropped, as only the verdict is compared. Key and nonce must again be 32 and 24 bytes.
bool sodiumOpens(const QByteArray &key, const QByteArray &nonce, const QByteArray &sealed)
{
    // The max keeps the size from going negative for input shorter than a tag, and the extra byte
    // gives a real buffer even when the message is empty.
    QByteArray out(std::max<qsizetype>(sealed.size() - 16, 0) + 1, Qt::Uninitialized);
    unsigned long long written = 0;
    return crypto_aead_xchacha20poly1305_ietf_decrypt(
               reinterpret_cast<unsigned char *>(out.data()), &written, nullptr,
               reinterpret_cast<const unsigned char *>(sealed.data()), sealed.size(), nullptr, 0,
               reinterpret_cast<const unsigned char *>(nonce.data()), reinterpret_cast<const unsigned char *>(key.data()))
        == 0;
}

} // namespace

// draft-irtf-cfrg-xchacha-03, appendix A.3.1. Our AEAD carries no associated
// data; the ciphertext does not depend on it, only the tag does, so the
// vector checks our ciphertext and libsodium's tag with the draft's data.
TEST(CryptoPrimitives, XChaChaDraftVector)
{
    // sodium_init returns 0 the first time, 1 if it has already run and -1 on failure, so any
    // value from 0 up will do.
    ASSERT_GE(sodium_init(), 0);
    const QByteArray plain =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
        "sunscreen would be it.";
    const QByteArray key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const QByteArray nonce = hex("404142434445464748494a4b4c4d4e4f5051525354555657");
    const QByteArray ad = hex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray ciphertext = hex(
        "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54"
        "c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812f6"
        "15c68b13b52e");
    // The reference is itself checked against the draft first, so the comparisons with it in the
    // next test rest on a proven helper.
    EXPECT_EQ(sodiumSeal(key, nonce, plain, ad), ciphertext + hex("c0875924c1c7987947deafd8780acf49"));
    const QByteArray ours = xchacha20Poly1305Seal(key, nonce, plain);
    // Our tag is left out of the comparison, as it is computed without the draft's associated data
    // and so differs from the draft's.
    EXPECT_EQ(ours.left(plain.size()), ciphertext);
    EXPECT_EQ(xchacha20Poly1305Open(key, nonce, ours), plain);
}

// The HChaCha20 + OpenSSL composition against libsodium's own construction,
// byte for byte, in both directions, over random keys, nonces and lengths up
// to 3 MiB, with tampering anywhere refused by both.
TEST(CryptoPrimitives, XChaChaCompositionMatchesLibsodium)
{
    ASSERT_GE(sodium_init(), 0);
    // The short lengths sit on and beside the 16-byte block of Poly1305 and the 64-byte block of
    // ChaCha20, where padding and counter mistakes show; 0 leaves a tag alone.
    QList<qsizetype> lengths = {0, 1, 15, 16, 17, 63, 64, 65, 255, 256, 257, 4095, 65536, 65537, 1 << 20,
                                (1 << 20) + 1, 3 << 20};
    for (int i = 0; i < 12; ++i)
        lengths.append(qsizetype(randomUniform(3u << 20)));
    for (qsizetype length : lengths) {
        // Adds the length to each failure message inside the loop; the random lengths could not be
        // known otherwise.
        SCOPED_TRACE(length);
        const QByteArray key = randomBytes(32);
        const QByteArray nonce = randomBytes(24);
        const QByteArray plain = randomBytes(length);
        const QByteArray sealed = xchacha20Poly1305Seal(key, nonce, plain);
        // Asserts end the test at once, since the tampering checks below mean nothing if the
        // honest case already differs.
        ASSERT_EQ(sealed, sodiumSeal(key, nonce, plain));
        ASSERT_EQ(xchacha20Poly1305Open(key, nonce, sealed), plain);

        // One flipped bit in the ciphertext, the tag, the key or the nonce.
        QList<qsizetype> spots = {sealed.size() - 1, sealed.size() - 16};
        // With an empty message there is no ciphertext to damage, offset 0 is already the first
        // tag byte, and randomUniform(0) throws.
        if (length > 0)
            spots += {0, qsizetype(randomUniform(quint32(length)))};
        for (qsizetype spot : spots) {
            // Each spot starts from an undamaged copy; flips that piled up would hide which byte
            // went unnoticed.
            QByteArray tampered = sealed;
            tampered[spot] = char(tampered[spot] ^ 0x01);
            EXPECT_FALSE(xchacha20Poly1305Open(key, nonce, tampered).has_value()) << spot;
            EXPECT_FALSE(sodiumOpens(key, nonce, tampered));
        }
        QByteArray otherNonce = nonce;
        // HChaCha20 takes the first 16 nonce bytes and the inner cipher the last 8, so byte 23
        // shows that the tail reaches the cipher. The key byte changed below acts through the
        // derived subkey.
        otherNonce[23] = char(otherNonce[23] ^ 0x80);
        EXPECT_FALSE(xchacha20Poly1305Open(key, otherNonce, sealed).has_value());
        QByteArray otherKey = key;
        otherKey[0] = char(otherKey[0] ^ 0x01);
        EXPECT_FALSE(xchacha20Poly1305Open(otherKey, nonce, sealed).has_value());
    }
}

TEST(CryptoPrimitives, AeadRefusesWrongSizesAndShortInput)
{
    const QByteArray key = randomBytes(32);
    const QByteArray nonce = randomBytes(24);
    EXPECT_THROW(xchacha20Poly1305Seal(key.left(31), nonce, "x"), platform::ArgumentError);
    EXPECT_THROW(xchacha20Poly1305Seal(key, nonce.left(12), "x"), platform::ArgumentError);
    // A nonce of 25 bytes is a caller's mistake and throws, while sealed data that is merely too
    // short is an ordinary failed open.
    EXPECT_THROW((void)xchacha20Poly1305Open(key, nonce + "x", QByteArray(16, 0)), platform::ArgumentError);
    // 15 bytes cannot hold the 16-byte tag, so the result is empty; the length must be checked
    // before 16 is subtracted from it.
    EXPECT_FALSE(xchacha20Poly1305Open(key, nonce, QByteArray(15, 0)).has_value());

    // The buffer forms give the same bytes as the allocating ones.
    const QByteArray plain = randomBytes(1000);
    // The caller provides the room: the plaintext size plus 16 for sealing, and the sealed size
    // less 16 for opening. Only a raw pointer is passed, so a smaller buffer would be overrun.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    xchacha20Poly1305SealInto(key, nonce, plain, out.data());
    EXPECT_EQ(out, xchacha20Poly1305Seal(key, nonce, plain));
    QByteArray back(plain.size(), Qt::Uninitialized);
    ASSERT_TRUE(xchacha20Poly1305OpenInto(key, nonce, out, back.data()));
    EXPECT_EQ(back, plain);
}

TEST(CryptoPrimitives, RandomAndHelpers)
{
    EXPECT_EQ(randomBytes(0).size(), 0);
    EXPECT_NE(randomBytes(32), randomBytes(32));
    // The bound itself is excluded: randomUniform(3) gives 0, 1 or 2.
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(randomUniform(3), 3u);
    // No number lies below zero, so an empty range is an error and not a result of 0.
    EXPECT_THROW(randomUniform(0), platform::ArgumentError);
    // Besides equal and unequal bytes, the rows cover a prefix and a single zero byte against
    // nothing. The last two differ in length alone, so a comparison that only combined the common
    // bytes would call them equal.
    const struct { QByteArray a, b; bool equal; } cases[] = {
        {{}, {}, true},
        {QByteArray("abc"), QByteArray("abc"), true},
        {QByteArray("abc"), QByteArray("abd"), false},
        {QByteArray("abc"), QByteArray("ab"), false},
        {QByteArray("\x00", 1), {}, false},
        {QByteArray(32, '\x7f'), QByteArray(32, '\x7f'), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(constantTimeEquals(c.a, c.b), c.equal) << c.a.toHex().constData();

    // QByteArray shares its buffer between copies until one is written to, so wiping must not
    // write through to the other holder.
    QByteArray secret = randomBytes(8);
    const QByteArray copy = secret;
    secureWipe(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(copy.size(), 8); // a shared copy is left intact
}

namespace {

// What the observer saw of one buffer at the moment of its release: its full capacity and whether
// all of it was zero.
struct Released {
    qsizetype capacity = 0;
    bool zero = false;
};
// Global because recordRelease is a plain function with no context argument; the test clears it
// before use.
std::vector<Released> g_released;

// Scans the whole capacity, not the length in use, so bytes left behind by a shortened secret are
// found. It has to read the buffer during the call, as the memory is about to be given back.
void recordRelease(const char *data, qsizetype capacity)
{
    g_released.push_back({capacity, std::all_of(data, data + capacity, [](char c) { return c == 0; })});
}

} // namespace

// Secrets go back to the allocator as zeros, shortened ones included, and
// a copy never shares the bytes of its original.
TEST(CryptoPrimitives, SecretBytesAreWipedAndNeverShared)
{
    // Checked at compile time: an implicit conversion would let a secret slip into an ordinary
    // array, which is not wiped on release.
    static_assert(!std::is_convertible_v<SecretBytes, QByteArray>);
    SecretBytes::setReleaseObserver(recordRelease);
    g_released.clear();
    {
        // The inner block makes the destructors run while the observer is still installed.
        const SecretBytes whole(randomBytes(48));
        SecretBytes shortened = SecretBytes::random(64);
        // Only the length falls to 5; the buffer must still be reported with its 64 bytes, all
        // zero.
        shortened.truncate(5);
        SecretBytes replaced = SecretBytes::random(16);
        replaced = SecretBytes::random(32); // the first buffer goes here
    }
    // Removed before the checks below, which create and release secrets of their own.
    SecretBytes::setReleaseObserver(nullptr);
    // Four buffers of 48, 64, 16 and 32 bytes; a fifth release would mean that some step had made
    // a further copy of a secret.
    ASSERT_EQ(g_released.size(), 4u);
    std::vector<qsizetype> capacities;
    for (const Released &r : g_released) {
        EXPECT_TRUE(r.zero) << r.capacity;
        capacities.push_back(r.capacity);
    }
    // Sorted because the order of release, with the replaced buffer first and then the locals in
    // reverse, is not what is tested.
    std::sort(capacities.begin(), capacities.end());
    EXPECT_EQ(capacities, (std::vector<qsizetype>{16, 32, 48, 64}));

    // Handing an array over wipes it.
    QByteArray plain = randomBytes(32);
    // Shares its bytes with plain until the hand-over, so it also shows that the wipe spares other
    // holders: were they zeroed too, the comparison below would fail.
    const QByteArray before = plain;
    const SecretBytes taken(std::move(plain));
    EXPECT_EQ(taken.view(), QByteArrayView(before));

    const SecretBytes copy = taken;
    // Equal contents at different addresses: each holder can wipe its own buffer without harming
    // the other.
    EXPECT_NE(copy.constData(), taken.constData());
    EXPECT_EQ(copy, taken);
    SecretBytes moved = SecretBytes(copy);
    const char *buffer = moved.constData();
    const SecretBytes target = std::move(moved);
    // A move hands on the buffer itself, so no second copy of the secret arises, and the source is
    // left empty.
    EXPECT_EQ(target.constData(), buffer);
    EXPECT_TRUE(moved.isEmpty());

    const IdentityKeys keys = identityKeysFromSeed(QByteArray(64, 'k'));
    const IdentityKeys keysCopy = keys;
    // The rule carries over to a class that holds secrets: copying an IdentityKeys copies both
    // private buffers.
    EXPECT_NE(keysCopy.x25519Private().constData(), keys.x25519Private().constData());
    EXPECT_NE(keysCopy.ed25519Private().constData(), keys.ed25519Private().constData());
    EXPECT_EQ(keysCopy, keys);

    // The phrase's and the PIN's UTF-8, made without a plain copy.
    const QStringList words{QStringLiteral("zoo"), QStringLiteral("été"), QString()};
    // The accented word takes more bytes than characters, and the null string still counts as a
    // word, so the result ends in a space just as join gives it.
    EXPECT_EQ(secretUtf8(words).view(), QByteArrayView(words.join(u' ').toUtf8()));
    // The last character is a digit outside ASCII that takes two bytes, so four digits and it make
    // 6 bytes, not 5.
    EXPECT_EQ(secretUtf8(QStringLiteral("1234٥")).view(), QByteArrayView(QStringLiteral("1234٥").toUtf8()));
    EXPECT_TRUE(secretUtf8(QStringList{}).isEmpty());
}

// The cipher decrypts before it checks the tag: a failed open must not leave
// the plaintext behind, into another buffer or in place.
TEST(CryptoPrimitives, FailedOpenLeavesZeros)
{
    const QByteArray key = randomBytes(32);
    const QByteArray nonce = randomBytes(24);
    const QByteArray plain = randomBytes(3000);
    QByteArray tampered = xchacha20Poly1305Seal(key, nonce, plain);
    // With the ciphertext intact, decryption yields the true plaintext before the tag is found
    // wrong, which is the case where leftovers would matter.
    tampered[tampered.size() - 1] = char(tampered[tampered.size() - 1] ^ 1); // the tag alone
    // Filled with x, so the zeros expected below prove that the buffer was cleared and not just
    // left alone.
    QByteArray out(plain.size(), 'x');
    EXPECT_FALSE(xchacha20Poly1305OpenInto(key, nonce, tampered, out.data()));
    EXPECT_EQ(out, QByteArray(plain.size(), '\0'));
    // In place, output overwrites the ciphertext. Only the plaintext's length is checked for
    // zeros, as the 16 tag bytes after it are not output.
    EXPECT_FALSE(xchacha20Poly1305OpenInto(key, nonce, tampered, tampered.data()));
    EXPECT_EQ(tampered.left(plain.size()), QByteArray(plain.size(), '\0'));
}

// Honest keys pass; keys of small order, off the curve's prime-order
// subgroup, at or above 2^255 - 19, or with the top bit set do not.
TEST(CryptoPrimitives, CanonicalX25519PublicKeys)
{
    // Keys are little-endian: the base point's coordinate 9 stands in the first byte, and the top
    // bit is in byte 31.
    const QByteArray base = hex("0900000000000000000000000000000000000000000000000000000000000000");
    const QByteArray rfcAlice = hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    QByteArray topBit = rfcAlice;
    // 6a becomes ea. X25519 ignores this bit, so both strings act as the same key, and only one of
    // them may count as valid.
    topBit[31] = char(quint8(topBit[31]) | 0x80);
    // With p = 2^255 - 19 the first byte is ed, and ed + 9 = f6. Reduced modulo p this is the base
    // point again, under a second spelling.
    QByteArray baseAboveP = hex("f6ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"); // p + 9
    // The refused keys fail for different reasons. Zero, one and p - 1 lie below p, so a range
    // check alone would let them pass; p and p + 9 are out of range; the short one must give false
    // and not throw.
    const struct {
        const char *what;
        QByteArray key;
        bool canonical;
    } cases[] = {
        {"base point", base, true},
        {"RFC 7748 Alice", rfcAlice, true},
        {"RFC 7748 Bob", hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"), true},
        {"fresh", x25519NewKeyPair().publicKey, true},
        {"top bit", topBit, false},
        {"p + 9", baseAboveP, false},
        {"zero", QByteArray(32, '\0'), false},
        {"one", hex("0100000000000000000000000000000000000000000000000000000000000000"), false},
        {"order 8", hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"), false},
        {"order 8 too", hex("5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157"), false},
        {"p - 1", hex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), false},
        {"p", hex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), false},
        {"short", rfcAlice.left(31), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isCanonicalX25519PublicKey(c.key), c.canonical) << c.what;
    // Guards against refusing honest keys: a generated public key is a multiple of the base point
    // and so lies in the prime-order subgroup.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(isCanonicalX25519PublicKey(x25519NewKeyPair().publicKey));
}
