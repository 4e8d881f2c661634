// The strict UTF-8 and Base64 readers: each accepted input has exactly one
// text, so what they accept must encode back to the same bytes.

#include "fuzz_support.h"
#include "platform/core/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = fuzz_support::bytes(data, size);
    if (const std::optional<QString> text = platform::tryDecodeUtf8(input))
        FUZZ_CHECK(text->toUtf8() == input);
    for (const auto alphabet : {platform::Base64Alphabet::standard, platform::Base64Alphabet::urlSafe}) {
        if (const std::optional<QByteArray> decoded = platform::tryDecodeBase64(input, alphabet)) {
            FUZZ_CHECK(platform::encodeBase64(*decoded, alphabet) == input);
            FUZZ_CHECK(platform::decodeBase64(input, alphabet) == *decoded);
        } else {
            try {
                (void)platform::decodeBase64(input, alphabet);
                FUZZ_CHECK(false);
            } catch (const platform::FormatException &) {
            }
        }
    }
    FUZZ_CHECK(platform::tryDecodeBase64(platform::encodeBase64(input)) == input.toByteArray());
    return 0;
}
