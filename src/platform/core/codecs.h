#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace platform {

// UTF-8 read strictly: any malformed sequence, overlong form, surrogate or
// code point above U+10FFFF fails. A leading byte-order mark is kept as text.
std::optional<QString> tryDecodeUtf8(QByteArrayView bytes);
// As above; throws FormatException(message) on bad input.
QString decodeUtf8(QByteArrayView bytes, const QString &message = QStringLiteral("Invalid UTF-8"));

enum class Base64Alphabet { standard, urlSafe };

// Base64 with padding, in the given alphabet.
QByteArray encodeBase64(QByteArrayView bytes, Base64Alphabet alphabet = Base64Alphabet::standard);

// Base64 read strictly: the given alphabet only, no whitespace, length a
// multiple of four with correct padding, and unused trailing bits zero (so
// every byte string has exactly one accepted text).
std::optional<QByteArray> tryDecodeBase64(QByteArrayView text, Base64Alphabet alphabet = Base64Alphabet::standard);
QByteArray decodeBase64(QByteArrayView text, Base64Alphabet alphabet = Base64Alphabet::standard,
                        const QString &message = QStringLiteral("Invalid Base64"));

} // namespace platform
