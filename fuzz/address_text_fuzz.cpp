// parseAddressText on any text: a FormatException, or an address that
// decodes and a name that is trimmed and not empty.

#include "app/crypto/address_text.h"
#include "app/crypto/bech32.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz_support::text(data, size);
    try {
        const corvane::ParsedAddress parsed = corvane::parseAddressText(text);
        FUZZ_CHECK(parsed.address == parsed.address.toLower());
        FUZZ_CHECK(corvane::decodeBech32(parsed.address).size() == 32);
        if (parsed.name) {
            FUZZ_CHECK(!parsed.name->isEmpty());
            FUZZ_CHECK(*parsed.name == parsed.name->trimmed());
        }
    } catch (const platform::FormatException &) {
    }
    return 0;
}
