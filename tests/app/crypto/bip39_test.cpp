/*
 * Checks the BIP-39 code from the bottom up: the English word table, the step from entropy to
 * words, the seed derived from a phrase, and the validation of a phrase. The first three are held
 * against published values rather than against the code's own output. Generated phrases are
 * random, so they are judged by validateMnemonic, whose refusals have a test of their own.
 */
#include "app/crypto/bip39.h"
#include "app/crypto/bip39_internal.h"
#include "app/crypto/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;

namespace {

QStringList words(const char *phrase) { return QString::fromLatin1(phrase).split(QLatin1Char(' ')); }

// Sixteen zero bytes of entropy: eleven words of index 0 use up 121 bits, and the last word joins
// the remaining 7 zero bits with 4 checksum bits. SHA-256 of the entropy begins with hex 3, which
// gives index 3, about.
const char *const kAbandonAbout =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

} // namespace

// The table is the standard list: its file form (one word per line, as
// published beside the BIP-39 word lists) has the published SHA-256.
TEST(Bip39, WordListIsTheStandardList)
{
    const auto list = bip39EnglishWords();
    QByteArray file;
    for (std::string_view word : list) {
        file.append(word.data(), qsizetype(word.size()));
        file.append('\n');
    }
    EXPECT_EQ(sha256(file).toHex(), "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    // 0 and 2047 are the two ends of a table of 2048 words, 11 bits each. A lookup is exact, with
    // no case folding or trimming, and gives -1 for a word it does not find.
    EXPECT_EQ(bip39WordIndex(u"abandon"), 0);
    EXPECT_EQ(bip39WordIndex(u"zoo"), 2047);
    EXPECT_EQ(bip39WordIndex(u"Zoo"), -1);
    EXPECT_EQ(bip39WordIndex(u"zoo "), -1);
    EXPECT_EQ(bip39WordIndex(u""), -1);
}

// BIP-39 English vectors for 128-bit entropy (the reference vectors, whose
// seeds use the passphrase "TREZOR", checked here through PBKDF2 with the
// salt "mnemonicTREZOR"), and the well-known empty-passphrase seed of
// "abandon ×11 about".
TEST(Bip39, PublishedVectors)
{
    struct Vector {
        const char *entropy;
        const char *phrase;
        const char *trezorSeed;
    };
    const Vector vectors[] = {
        {"00000000000000000000000000000000", kAbandonAbout,
         "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf141630c7a3c4ab7c8"
         "1b2f001698e7463b04"},
        {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
         "legal winner thank year wave sausage worth useful legal winner thank yellow",
         "2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa457fe1296106559a3c80937a1c1069be3a3a5bd381ee6"
         "260e8d9739fce1f607"},
        {"80808080808080808080808080808080",
         "letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
         "d71de856f81a8acc65e6fc851a38d4d7ec216fd0796d0a6827a3ad6ed5511a30fa280f12eb2e47ed2ac03b5c462a0358d18d69fe4f985e"
         "c81778c1b370b652a8"},
        {"ffffffffffffffffffffffffffffffff", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
         "ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332572917f0f8e5a589620c6f15b11c61dee327651a14c"
         "34e18231052e48c069"},
        {"9e885d952ad362caeb4efe34a8e91bd2",
         "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
         "274ddc525802f7c828d8ef7ddbcdc5304e87ac3535913611fbbfa986d0c9e5476c91689f9c8a54fd55bd38606aa6a8595ad213d4c9c9f9"
         "aca3fb217069a41028"},
        {"c0ba5a8e914111210f2bd131f3d5e08d",
         "scheme spot photo card baby mountain device kick cradle pact join borrow",
         "ea725895aaae8d4c1cf682c1bfd2d358d52ed9f0f0591131b559e2724bb234fca05aa9c02c57407e04ee9dc3b454aa63fbff483a8b11de"
         "949624b9f1831a9612"},
    };
    for (const Vector &v : vectors) {
        SCOPED_TRACE(v.phrase);
        EXPECT_EQ(bip39_internal::entropyToMnemonic(QByteArray::fromHex(v.entropy)), words(v.phrase));
        EXPECT_TRUE(validateMnemonic(words(v.phrase)));
        // The password is the phrase as one space-separated string, not the entropy. 64 bytes of
        // output make the 128 hex digits of trezorSeed; toHex writes lower case, so the table must
        // too.
        EXPECT_EQ(pbkdf2HmacSha512(QByteArray(v.phrase), "mnemonicTREZOR", 2048, 64).toHex(), v.trezorSeed);
    }
    EXPECT_EQ(mnemonicToSeed(words(kAbandonAbout)).toHex(),
              "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370d086206dec8aa6c43daea6690f"
              "20ad3d8d48b2d2ce9e38e4");
}

TEST(Bip39, ValidationRefusesWhatIsNotExactlyAPhrase)
{
    QStringList upper = words(kAbandonAbout);
    upper[3] = QStringLiteral("Abandon");
    QStringList trailing = words(kAbandonAbout);
    trailing[11] = QStringLiteral("about ");
    QStringList unknown = words(kAbandonAbout);
    unknown[5] = QStringLiteral("bitcoinz");
    // The first case holds only known words but fails the checksum: its last word carries checksum
    // bits 0 where this entropy needs 3. The 24-word case is valid BIP-39, so it is the length
    // alone that gets it refused.
    const QStringList cases[] = {
        words("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon"),
        upper,
        trailing,
        unknown,
        words(kAbandonAbout).mid(0, 11),
        words(kAbandonAbout) + QStringList{QStringLiteral("about")},
        // A valid 24-word phrase (all-zero 256-bit entropy).
        words("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
              "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art"),
        QStringList{},
    };
    // Joined with a bar so that a stray space inside a word can be seen in the failure text.
    for (const QStringList &phrase : cases)
        EXPECT_FALSE(validateMnemonic(phrase)) << phrase.join(u'|').toStdString();
}

TEST(Bip39, GeneratedPhrasesAreValidAndFresh)
{
    const QStringList first = generateMnemonic();
    EXPECT_EQ(first.size(), 12);
    EXPECT_TRUE(validateMnemonic(first));
    // Two equal draws of 128 random bits are too unlikely to matter, so a match means the entropy
    // is not fresh.
    EXPECT_NE(first, generateMnemonic());
    // 15 bytes are 120 bits, which is not a BIP-39 entropy length. The test leaves the kind of
    // error open.
    EXPECT_THROW(bip39_internal::entropyToMnemonic(QByteArray(15, 0)), std::exception);
}
