#pragma once

// The user's identity: an X25519 key pair (seals and opens everything; its
// public key is the address) and an Ed25519 key pair, derived from the
// 64-byte seed of the seed phrase.

#include "app/crypto/primitives.h"
#include "platform/core/json.h"

#include <QByteArray>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// The private keys are SecretBytes: a copy of the record (a worker's, a
// coroutine's) owns its own copy of them, wiped when it goes.
class IdentityKeys {
public:
    IdentityKeys(SecretBytes x25519Private, QByteArray x25519Public, SecretBytes ed25519Private,
                 QByteArray ed25519Public);

    const SecretBytes &x25519Private() const { return m_x25519Private; }
    const QByteArray &x25519Public() const { return m_x25519Public; }
    const SecretBytes &ed25519Private() const { return m_ed25519Private; }
    const QByteArray &ed25519Public() const { return m_ed25519Public; }

    // The address of x25519Public, computed on each call.
    QString address() const;
    // The X25519 pair exactly as stored; nothing is re-derived.
    X25519KeyPair x25519KeyPair() const;

    // {"x25519Private", "x25519Public", "ed25519Private", "ed25519Public"},
    // in that order, each value lower-case hexadecimal.
    platform::Json toJson() const;
    // The record read back. Every value must be text of 64 hexadecimal
    // digits (either case): a damaged keychain item fails here with a
    // FormatException, before a short key can reach a primitive. The message
    // names the field, never its value.
    static IdentityKeys fromJson(const platform::Json &json);

    friend bool operator==(const IdentityKeys &, const IdentityKeys &) = default;

private:
    SecretBytes m_x25519Private;
    QByteArray m_x25519Public;
    SecretBytes m_ed25519Private;
    QByteArray m_ed25519Public;
};

// The keys of a 64-byte seed (ArgumentError for another size):
// HKDF-SHA256 (empty salt) with the labels "corvane/x25519/v1" and
// "corvane/ed25519/v1", then the X25519 pair of the clamped seed and the
// Ed25519 pair of its seed. Fast; the synchronous form is for workers.
IdentityKeys identityKeysFromSeed(QByteArrayView seed);
QCoro::Task<IdentityKeys> deriveIdentityKeysFromSeed(SecretBytes seed);

// The 25 check digits two people compare to confirm an address: the first
// 10 bytes of SHA-256 of `bytes` as an unsigned big-endian number, in
// decimal, zero-padded to 25 digits, in five groups of five ("01234 56789 …").
// Callers pass the 32-byte key of an address.
QString digestDigits(QByteArrayView bytes);

} // namespace corvane
