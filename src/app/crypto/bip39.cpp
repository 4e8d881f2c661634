/*
 * Turns 16 random bytes into twelve words, checks such phrases and stretches them into a seed.
 * Entropy and a 4-bit checksum form one run of 132 bits, most significant first, cut into twelve
 * 11-bit positions in the word list. validateMnemonic goes the same way backwards and compares
 * checksums, so the bit order in it and in indicesOf must stay the same.
 */
#include "app/crypto/bip39.h"

#include "app/crypto/bip39_internal.h"
#include "app/crypto/primitives.h"
#include "platform/core/errors.h"

#include <algorithm>
#include <array>

namespace corvane {

namespace {

constexpr int kWordCount = 12;
constexpr qsizetype kEntropyBytes = 16;

// The 132 bits of entropy and checksum as 12 indices of 11 bits.
std::array<int, kWordCount> indicesOf(QByteArrayView entropy)
{
    // One checksum bit for every 32 bits of entropy makes 4, taken from the top of the first hash
    // byte.
    const quint8 checksum = quint8(sha256(entropy).at(0)) >> 4;
    std::array<int, kWordCount> indices{};
    int bit = 0;
    auto bitAt = [&](int i) -> int {
        if (i < 128)
            return (quint8(entropy[i / 8]) >> (7 - i % 8)) & 1;
        return (checksum >> (3 - (i - 128))) & 1;
    };
    for (int &index : indices) {
        // Twelve rounds of 11 use up the 132 bits exactly, and each index ends up between 0 and
        // 2047, the range of the list.
        for (int k = 0; k < 11; ++k)
            index = (index << 1) | bitAt(bit++);
    }
    return indices;
}

} // namespace

int bip39WordIndex(QStringView word)
{
    // The upper limit also keeps the copy below within its 8-byte array.
    if (word.isEmpty() || word.size() > 8)
        return -1;
    // Every word of the list is lower-case ASCII; anything else is not in it.
    std::array<char, 8> ascii{};
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c < u'a' || c > u'z')
            return -1;
        ascii[size_t(i)] = char(c);
    }
    const std::string_view key(ascii.data(), size_t(word.size()));
    const auto words = bip39EnglishWords();
    // The binary search needs the list in byte order. It gives the first word not less than the
    // key, so equality is still to be tested.
    const auto it = std::lower_bound(words.begin(), words.end(), key);
    return it != words.end() && *it == key ? int(it - words.begin()) : -1;
}

namespace bip39_internal {

QStringList entropyToMnemonic(QByteArrayView entropy)
{
    if (entropy.size() != kEntropyBytes)
        throw platform::ArgumentError(QStringLiteral("Entropy must be 16 bytes"));
    const auto words = bip39EnglishWords();
    QStringList phrase;
    for (int index : indicesOf(entropy))
        phrase.append(QString::fromLatin1(words[size_t(index)].data(), qsizetype(words[size_t(index)].size())));
    return phrase;
}

} // namespace bip39_internal

QStringList generateMnemonic()
{
    QByteArray entropy = randomBytes(kEntropyBytes);
    QStringList phrase = bip39_internal::entropyToMnemonic(entropy);
    secureWipe(entropy);
    return phrase;
}

bool validateMnemonic(const QStringList &words) noexcept
{
    // Hashing or allocating may throw, and an exception leaving a noexcept function would end the
    // program; the phrase counts as invalid instead.
    try {
        if (words.size() != kWordCount)
            return false;
        std::array<int, kWordCount> indices{};
        for (int i = 0; i < kWordCount; ++i) {
            indices[size_t(i)] = bip39WordIndex(words[i]);
            if (indices[size_t(i)] < 0)
                return false;
        }
        // Rebuild the 132 bits: 128 of entropy, then the stated checksum.
        QByteArray entropy(kEntropyBytes, '\0');
        int statedChecksum = 0;
        int bit = 0;
        for (int index : indices) {
            // The last word starts at bit 121, so its upper 7 bits are entropy and its lower 4 the
            // checksum.
            for (int k = 10; k >= 0; --k, ++bit) {
                const int value = (index >> k) & 1;
                if (bit < 128)
                    entropy[bit / 8] = char(quint8(entropy[bit / 8]) | (value << (7 - bit % 8)));
                else
                    statedChecksum = (statedChecksum << 1) | value;
            }
        }
        const bool valid = statedChecksum == (quint8(sha256(entropy).at(0)) >> 4);
        secureWipe(entropy);
        return valid;
    } catch (...) {
        return false;
    }
}

SecretBytes mnemonicToSeed(const QStringList &words)
{
    // The words are not checked here: a mistyped phrase simply gives a different seed, so
    // validateMnemonic has to come first where that matters.
    return SecretBytes(pbkdf2HmacSha512(secretUtf8(words), "mnemonic", 2048, 64));
}

} // namespace corvane
