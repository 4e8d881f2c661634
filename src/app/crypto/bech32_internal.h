#pragma once

// The Bech32 decoder below the address checks, open to the module's tests so
// that the generic BIP-173 vectors run through the same code.

#include <QList>
#include <QString>

#include <optional>

namespace corvane::bech32_internal {

struct Decoded {
    QString hrp;
    QList<quint8> values; // 5-bit values without the checksum
};

// With `expectedHrp`, the checks and messages of decodeBech32 up to the
// checksum; without it, any human-readable part of printable ASCII.
Decoded decode(const QString &text, const std::optional<QString> &expectedHrp);

} // namespace corvane::bech32_internal
