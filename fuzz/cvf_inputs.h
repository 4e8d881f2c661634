#pragma once

// What the two container targets build from a fuzz input: a container
// around a hostile header, and the sealed pieces a small header describes.
// The first input byte picks what the rest becomes: even, the container file
// itself (the outer layout and key slots are attacked); odd, the header JSON
// sealed into an otherwise well-formed container (the header parser and the
// size and piece checks are attacked after authentication succeeds). With
// bit 1 set as well, the pieces a small header describes follow, sealed, so
// the piece reader sees hostile sizes; bits 2 and 3 then add or drop a byte
// at the end.

#include "app/crypto/cvf.h"
#include "fuzz_support.h"
#include "platform/core/json.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdint>

namespace fuzz_cvf {

inline const QByteArray &noncePrefix()
{
    static const QByteArray prefix(19, '\x33');
    return prefix;
}

// The sealed pieces of a header's size and chunk when both are small and
// they are few, each piece zeros; nothing otherwise. Thousands of one-byte
// pieces would only make an input slow, not reach new code.
inline QByteArray sealedPieces(QByteArrayView headerJson)
{
    platform::Json json;
    try {
        json = platform::parseJson(headerJson);
    } catch (const platform::FormatException &) {
        return {};
    }
    if (!json.is_object() || !json.contains("size") || !json.contains("chunk") || !json["size"].is_number_unsigned()
        || !json["chunk"].is_number_unsigned())
        return {};
    const quint64 size = json["size"].get<quint64>();
    const quint64 chunk = json["chunk"].get<quint64>();
    if (size > (1 << 16) || chunk < 1 || chunk > (1 << 16))
        return {};
    const quint64 count = size == 0 ? 1 : (size - 1) / chunk + 1;
    if (count > 64)
        return {};
    QByteArray body;
    for (quint64 index = 0; index < count; ++index) {
        QByteArray nonce = noncePrefix();
        for (int shift = 24; shift >= 0; shift -= 8)
            nonce.append(char((index >> shift) & 0xff));
        nonce.append(char(index == count - 1 ? 1 : 0));
        const qsizetype length = qsizetype(std::min(chunk, size - std::min(size, index * chunk)));
        body.append(corvane::xchacha20Poly1305Seal(fuzz_support::kContentKey, nonce, QByteArray(length, '\0')));
    }
    return body;
}

// A container whose slots are `slots` (made by `senderPub` with `ephPub`)
// and whose sealed header is `headerJson`.
inline QByteArray containerWithHeader(QByteArrayView senderPub, QByteArrayView ephPub, const QList<QByteArray> &slots,
                                      QByteArrayView headerJson)
{
    const QByteArray headerNonce(corvane::kAeadNonceBytes, '\x22');
    const QByteArray sealed = corvane::xchacha20Poly1305Seal(fuzz_support::kContentKey, headerNonce, headerJson);
    QByteArray file("CVF1\x01", 5);
    file.append(senderPub);
    file.append(ephPub);
    file.append(char(slots.size()));
    for (const QByteArray &slot : slots)
        file.append(slot);
    file.append(noncePrefix());
    const auto length = quint32(sealed.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.append(char((length >> shift) & 0xff));
    file.append(headerNonce);
    file.append(sealed);
    return file;
}

// The bytes the input stands for, by the mode in its first byte (see above).
template <typename MakeContainer>
QByteArray inputFile(const uint8_t *data, size_t size, MakeContainer makeContainer)
{
    const QByteArrayView rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const uint8_t mode = data[0];
    QByteArray file = (mode & 1) ? makeContainer(rest) : rest.toByteArray();
    if ((mode & 3) == 3) {
        file.append(sealedPieces(rest));
        if (mode & 4)
            file.append('\0');
        if (mode & 8)
            file.chop(1);
    }
    return file;
}

} // namespace fuzz_cvf
