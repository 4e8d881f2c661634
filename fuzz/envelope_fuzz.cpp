// The envelope reader end to end on hostile bytes, twice: the input armored
// as the envelope itself (so the armor, header and slot parsing see it), and
// the input sealed as the payload of a well-formed envelope to a fixed
// identity (so the payload parser sees it after authentication succeeds).
// Every input costs several X25519 agreements; envelope_parse_fuzz.cpp
// reaches the same parser many times faster.

#include "app/crypto/envelope_parse.h"
#include "envelope_inputs.h"
#include "fuzz_support.h"
#include "platform/core/codecs.h"

namespace {

QString armored(const QByteArray &envelope)
{
    return QLatin1String(corvane::kArmorBegin) + QLatin1Char('\n')
        + QString::fromLatin1(platform::encodeBase64(envelope)) + QLatin1Char('\n')
        + QLatin1String(corvane::kArmorEnd);
}

QByteArray sealedToRecipient(QByteArrayView payload)
{
    const corvane::IdentityKeys &own = fuzz_support::recipient();
    const corvane::WrappedKeySlots wrapped =
        corvane::wrapKeySlotsNow(fuzz_support::kContentKey, {own.x25519Public()}, own);
    return fuzz_envelope::envelopeWithPayload(own.x25519Public(), wrapped.ephPub, wrapped.slots, payload);
}

void open(const QString &text)
{
    fuzz_support::expectRefusalOr([&] {
        const corvane::EnvelopeContent content = corvane::decryptEnvelopeNow(text, fuzz_support::recipient());
        FUZZ_CHECK(content.sentAt.isValid());
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = fuzz_support::bytes(data, size);
    open(armored(input.toByteArray()));
    open(armored(sealedToRecipient(input)));
    return 0;
}
