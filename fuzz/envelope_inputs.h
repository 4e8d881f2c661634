#pragma once

// What the two envelope targets build from a fuzz input: a well-formed
// envelope around a hostile payload.

#include "fuzz_support.h"

#include <QByteArray>
#include <QList>

namespace fuzz_envelope {

// An envelope whose slots are `slots` (made by `senderPub` with `ephPub`)
// and whose payload, sealed under fuzz_support::kContentKey, is `payload`.
inline QByteArray envelopeWithPayload(QByteArrayView senderPub, QByteArrayView ephPub, const QList<QByteArray> &slots,
                                      QByteArrayView payload)
{
    const QByteArray nonce(corvane::kAeadNonceBytes, '\x11');
    QByteArray envelope;
    envelope.append(char(2));
    envelope.append(senderPub);
    envelope.append(ephPub);
    envelope.append(char(slots.size()));
    for (const QByteArray &slot : slots)
        envelope.append(slot);
    envelope.append(nonce);
    envelope.append(corvane::xchacha20Poly1305Seal(fuzz_support::kContentKey, nonce, payload));
    return envelope;
}

} // namespace fuzz_envelope
