// The armor readers on any text: extractArmor, decodeArmor and
// senderAddressFromArmor either refuse with a FormatException or agree with
// each other.

#include "app/crypto/bech32.h"
#include "app/crypto/envelope_parse.h"
#include "fuzz_support.h"

// Takes one text through extraction, decoding and the sender's address, checking each result
// against the earlier ones; a refusal in the first two steps ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz_support::text(data, size);
    const bool looks = corvane::looksLikeArmor(text);
    QString armor;
    try {
        armor = corvane::extractArmor(text);
    } catch (const platform::FormatException &) {
        return 0;
    }
    // One direction only: text that looks like armor may still be refused.
    FUZZ_CHECK(looks);
    FUZZ_CHECK(armor.startsWith(QLatin1String(corvane::kArmorBegin)));
    FUZZ_CHECK(armor.endsWith(QLatin1String(corvane::kArmorEnd)));
    FUZZ_CHECK(text.contains(armor));
    QByteArray envelope;
    try {
        envelope = corvane::decodeArmor(text);
    } catch (const platform::FormatException &) {
        return 0;
    }
    FUZZ_CHECK(corvane::decodeArmor(armor) == envelope);
    try {
        const QString sender = corvane::senderAddressFromArmor(text);
        // One leading byte, then the sender's 32-byte key: 33 bytes are the least that name a
        // sender.
        FUZZ_CHECK(envelope.size() >= 33);
        FUZZ_CHECK(corvane::decodeBech32(sender) == envelope.mid(1, 32));
    } catch (const platform::FormatException &) {
        // An address that decodeBech32 refuses lands here too, and aborts when the envelope has 33
        // bytes or more.
        FUZZ_CHECK(envelope.size() < 33);
    }
    return 0;
}
