#pragma once

// The seed phrase: 12 words of the standard BIP-39 English list carrying 128
// bits of entropy and a 4-bit checksum, stretched into a 64-byte seed.

#include "app/crypto/primitives.h"

#include <QByteArray>
#include <QStringList>

#include <span>
#include <string_view>

namespace corvane {

// The standard English list in its standard order (alphabetical); a word's
// index is its position.
std::span<const std::string_view, 2048> bip39EnglishWords();
// The index of a word of the list (exact, case-sensitive), or -1.
int bip39WordIndex(QStringView word);

// A new phrase of 12 words from 16 bytes of the secure random source.
QStringList generateMnemonic();
// True only for exactly 12 words of the list, taken as given (no trimming,
// no case folding), whose checksum bits match. Never throws.
bool validateMnemonic(const QStringList &words) noexcept;
// The 64-byte BIP-39 seed of the phrase with an empty passphrase:
// PBKDF2-HMAC-SHA512 of the words joined by one blank, salt "mnemonic",
// 2048 rounds. CPU-bound: identity creation runs it in a worker.
SecretBytes mnemonicToSeed(const QStringList &words);

} // namespace corvane
