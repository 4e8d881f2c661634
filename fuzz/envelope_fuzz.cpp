// The envelope reader on hostile bytes, twice: the input armored as the
// envelope itself (so the header and slot parsing see it), and the input
// sealed as the payload of a well-formed envelope to a fixed identity (so the
// payload parser sees it after authentication succeeds).

#include "app/crypto/envelope.h"
#include "app/crypto/envelope_parse.h"
#include "app/crypto/primitives.h"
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
    const QByteArray contentKey(32, '\x5a');
    const corvane::WrappedKeySlots wrapped = corvane::wrapKeySlotsNow(contentKey, {own.x25519Public()}, own);
    const QByteArray nonce(corvane::kAeadNonceBytes, '\x11');
    QByteArray envelope;
    envelope.append(char(2));
    envelope.append(own.x25519Public());
    envelope.append(wrapped.ephPub);
    envelope.append(char(wrapped.slots.size()));
    for (const QByteArray &slot : wrapped.slots)
        envelope.append(slot);
    envelope.append(nonce);
    envelope.append(corvane::xchacha20Poly1305Seal(contentKey, nonce, payload));
    return envelope;
}

void open(const QString &text)
{
    try {
        const corvane::EnvelopeContent content = corvane::decryptEnvelopeNow(text, fuzz_support::recipient());
        FUZZ_CHECK(content.sentAt.isValid());
    } catch (const platform::FormatException &) {
    } catch (const platform::RangeError &) {
    } catch (const corvane::AuthenticationFailure &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = fuzz_support::bytes(data, size);
    open(armored(input.toByteArray()));
    open(armored(sealedToRecipient(input)));
    return 0;
}
