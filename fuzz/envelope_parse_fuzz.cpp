// The envelope reader itself on hostile bytes, without armor and without
// X25519: the key agreement is answered with one fixed key-encryption key.
// The first input byte picks what the rest becomes: even, the envelope's
// bytes (the header and slot parsing are attacked); odd, the payload sealed
// into a well-formed envelope whose one slot opens under that key (the
// payload, metadata and recipient parsing are attacked after
// authentication succeeds). envelope_fuzz.cpp keeps the real agreement.

#include "envelope_inputs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView rest = fuzz_support::bytes(data + 1, size - 1);
    const QByteArray envelope = (data[0] & 1) ? fuzz_envelope::envelopeWithPayload(fuzz_support::kFixedSenderPub,
                                                                                   fuzz_support::kFixedEphPub,
                                                                                   fuzz_support::fixedSlots(), rest)
                                              : rest.toByteArray();
    fuzz_support::expectRefusalOr([&] {
        const corvane::EnvelopeContent content = corvane::openEnvelopeBytes(envelope, fuzz_support::fixedKekFor);
        FUZZ_CHECK(content.sentAt.isValid());
    });
    return 0;
}
