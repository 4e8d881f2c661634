#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace corvane {

// HEIC and HEIF pictures, which Qt's own readers do not understand here.
// Every function is safe on a decoder thread and refuses a picture whose
// pixels would take more than `maxBytes` (as 32-bit pixels) before any of it
// is decoded.

// Whether the bytes start like a HEIF file this build can decode.
bool isHeifImage(const QByteArray &bytes);

// The size the primary picture shows at (its rotation and crop applied), from
// the file's boxes alone; nothing for a damaged file or one over the limit.
std::optional<QSize> heifDisplaySize(const QByteArray &bytes, qint64 maxBytes);

// The primary picture, rotated and cropped as the file says; a null image
// when it cannot be decoded within the limit.
QImage decodeHeifImage(const QByteArray &bytes, qint64 maxBytes);

} // namespace corvane
