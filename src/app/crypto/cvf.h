#pragma once

// The .cvf encrypted-file container: the envelope's key slots, a sealed JSON
// header (name, size, piece size, time, note, recipients) and the file in
// independently sealed pieces of 1 MiB, so files of any size are sealed and
// opened with bounded memory, off the event loop, with progress per piece.

#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

struct CvfInfo {
    QString sender; // the address of the sender's key in the container
    std::optional<QStringList> to;
    QString name;
    qint64 size = 0;
    qint64 chunk = 0; // bytes per piece
    QDateTime sentAt; // UTC, millisecond precision
    std::optional<QString> note;
    friend bool operator==(const CvfInfo &, const CvfInfo &) = default;
};

// Called on the caller's thread once per piece with the fraction done (0..1].
using CvfProgress = std::function<void(double)>;

inline constexpr qint64 kCvfChunkBytes = 1 << 20;
// Readers refuse larger pieces ("Bad chunk size"), so a crafted header can not
// make them allocate without bound.
inline constexpr qint64 kCvfMaxChunkBytes = qint64(64) << 20;
// The largest sealed header readers accept (header JSON + 16-byte tag).
inline constexpr qint64 kCvfMaxSealedHeaderBytes = 65536;

// Seals `inputPath` for the recipients and the sender into `outputPath`.
// The header's name is `nameOverride` or the input's base name. The output
// is written beside the target, synced, and renamed over it on success (the
// folder synced after), so a failure or a crash leaves any earlier file at
// `outputPath` as it was and no partial output.
// Errors: those of collectSlotPubs before any file is touched;
// ArgumentError("Note too long") / ("File header too large") when the sealed
// header would exceed what readers accept; FileSystemException("Input file
// changed during encryption") when the input delivers fewer bytes than its
// length promised; other file-system errors.
QCoro::Task<void> encryptCvf(QString inputPath, std::optional<QString> nameOverride, QString outputPath,
                             QStringList recipients, IdentityKeys sender, std::optional<QString> note = std::nullopt,
                             CvfProgress onProgress = {});

// Opens a container into `outputPath` (written beside it and renamed over it
// only when every piece verified) and yields its header. FormatException
// with the exact texts for malformed containers, AuthenticationFailure when
// no slot opens or a tag does not verify.
QCoro::Task<CvfInfo> decryptCvf(QString inputPath, QString outputPath, IdentityKeys own, CvfProgress onProgress = {});

// The header alone, without touching the pieces.
QCoro::Task<CvfInfo> readCvfInfo(QString path, IdentityKeys own);

// The same readers on a container held in memory, on the calling thread and
// one piece after the other, with the slot keys `kekFor` gives: the header
// and piece checks without files or the piece pool (the fuzz targets use it).
struct CvfOpened {
    CvfInfo info;
    QByteArray content;
};
CvfInfo readCvfInfoBytes(QByteArrayView container, const SlotKekSource &kekFor);
CvfOpened openCvfBytes(QByteArrayView container, const SlotKekSource &kekFor);

// Removes the partial outputs (hidden files beside their targets) that runs
// killed or cut off by a power failure left behind, and answers how many.
// Outputs still being written by a live run, in this process or another, are
// left alone. Called at start and by a wipe; failures are logged.
QCoro::Task<int> removeAbandonedCvfOutputs();

// Whether the file's first four bytes are "CVF1" (a file that can not be
// opened is a FileSystemException).
QCoro::Task<bool> looksLikeCvf(QString path);

} // namespace corvane
