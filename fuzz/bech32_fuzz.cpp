// decodeBech32 on any text: a FormatException or 32 bytes whose address is
// the text in lower case.

#include "app/crypto/bech32.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz_support::text(data, size);
    try {
        const QByteArray key = corvane::decodeBech32(text);
        FUZZ_CHECK(key.size() == 32);
        FUZZ_CHECK(corvane::encodeIdentityAddress(key) == text.toLower());
    } catch (const platform::FormatException &) {
    }
    return 0;
}
