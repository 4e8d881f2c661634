#pragma once

// The armor around an envelope: three lines, the begin marker, the envelope
// in Base64 on one line, the end marker. Readers are lenient about what
// messengers do to the text (wrapping, indenting, no-break spaces, words
// around it); writers produce exactly the three lines.

#include <QByteArray>
#include <QString>

namespace corvane {

inline constexpr char kArmorBegin[] = "-----BEGIN SECRET MESSAGE V1-----";
inline constexpr char kArmorEnd[] = "-----END SECRET MESSAGE V1-----";

// The block from the first begin marker to the first end marker, or
// FormatException("Missing armor markers") when either is missing, the end
// comes first, or the two overlap.
QString extractArmor(const QString &text);
// The envelope bytes of the first armor: white space of any kind removed,
// Base64 read strictly (FormatException on bad Base64).
QByteArray decodeArmor(const QString &text);
// The sender's address from the envelope's bytes 1..32, nothing decrypted.
QString senderAddressFromArmor(const QString &text);
// Whether the text holds "-----BEGIN SECRET MESSAGE" anywhere.
bool looksLikeArmor(const QString &text);

} // namespace corvane
