#pragma once

// Pieces of the seed-phrase code that only the module and its tests use.

#include <QByteArrayView>
#include <QStringList>

namespace corvane::bip39_internal {

// The 12 words of 16 bytes of entropy (ArgumentError for another size).
QStringList entropyToMnemonic(QByteArrayView entropy);

} // namespace corvane::bip39_internal
