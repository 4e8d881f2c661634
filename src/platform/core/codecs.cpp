#include "platform/core/codecs.h"

#include "platform/core/errors.h"

#include <QStringDecoder>

namespace platform {

std::optional<QString> tryDecodeUtf8(QByteArrayView bytes)
{
    // Stateless: a sequence cut off at the end is an error, not state kept for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeUtf8(QByteArrayView bytes, const QString &message)
{
    auto text = tryDecodeUtf8(bytes);
    if (!text)
        throw FormatException(message);
    return *std::move(text);
}

QByteArray encodeBase64(QByteArrayView bytes, Base64Alphabet alphabet)
{
    const auto options = alphabet == Base64Alphabet::urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding;
    return bytes.toByteArray().toBase64(options);
}

std::optional<QByteArray> tryDecodeBase64(QByteArrayView text, Base64Alphabet alphabet)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    const char c62 = alphabet == Base64Alphabet::urlSafe ? '-' : '+';
    const char c63 = alphabet == Base64Alphabet::urlSafe ? '_' : '/';
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == c62 || c == c63;
        if (!valid || padding > 0) // padding only at the very end
            return std::nullopt;
    }
    if (padding > 2)
        return std::nullopt;
    const auto options = (alphabet == Base64Alphabet::urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding)
                         | QByteArray::AbortOnBase64DecodingErrors;
    auto result = QByteArray::fromBase64Encoding(text.toByteArray(), options);
    if (!result)
        return std::nullopt;
    // Reject texts whose unused low bits are set: they decode to the same
    // bytes as the canonical text and would let two texts mean one value.
    // Only the last group can carry such bits.
    if (padding > 0) {
        const QByteArray tail = result.decoded.right(3 - padding);
        if (encodeBase64(tail, alphabet) != text.last(4))
            return std::nullopt;
    }
    return std::move(result.decoded);
}

QByteArray decodeBase64(QByteArrayView text, Base64Alphabet alphabet, const QString &message)
{
    auto bytes = tryDecodeBase64(text, alphabet);
    if (!bytes)
        throw FormatException(message);
    return *std::move(bytes);
}

} // namespace platform
