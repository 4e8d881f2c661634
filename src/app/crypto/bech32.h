#pragma once

// Addresses: Bech32 (BIP-173 checksum constant 1) with the human-readable
// part "cv" over a 32-byte X25519 public key: "cv1" + 58 characters.

#include <QByteArray>
#include <QString>

namespace corvane {

// The address of a 32-byte key; ArgumentError("X25519 public key must be 32
// bytes") for any other length.
QString encodeIdentityAddress(QByteArrayView publicKey);
// The Bech32 text with the part "cv" for any bytes (no length check).
QString encodeBech32(QByteArrayView data);
// The 32 key bytes of an address in any case, or a FormatException with the
// exact text of the first check that fails.
QByteArray decodeBech32(const QString &text);

} // namespace corvane
