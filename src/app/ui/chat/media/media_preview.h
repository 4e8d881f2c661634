#pragma once

// Media attachments as the chat shows them: the kind of a file by its name,
// the decrypted copy of a file message in the media preview cache, and the
// hand-off of a decrypted file to the desktop's default application.

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "platform/core/worker.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QThreadPool;
class QWidget;

namespace corvane {

enum class MediaKind { image, audio, video, other };

// By the extension after the last "." of the name, in any case; no name,
// no "." or an unknown extension is `other`.
MediaKind mediaKindOfName(const std::optional<QString> &name);

// The debug line of a failure: "[component] <step> failed: <error>", a line
// break and the trace.
void logMediaFailure(const QString &component, const QString &step, const std::exception_ptr &error);

// The fraction of a decryption done (0..1).
using MediaProgress = std::function<void(double)>;

// The name of a message's preview file: its file name with "/" and "\"
// made "_", "file" without one.
QString mediaPreviewName(const ChatMessage &message);

// The decrypted file of `message` in the preview cache, holding one more
// reference on the message id that the caller gives back with
// MediaPreviewCache::release. A file still held or left on disk with the
// message's size is reused (progress 1 at once); else the stored container
// is decrypted. Nothing when the container is not on this device or
// `context` went away; AuthenticationFailure when it is not for these keys.
QCoro::Task<std::optional<QString>> ensureMediaPreviewFile(QWidget *context, IdentityKeys keys, ChatMessage message,
                                                           MediaProgress onProgress, QString peer);

// Decrypts the stored container of `message` into `dest`. Nothing when it is
// not on this device or `context` went away; failures reach the caller (all
// but AuthenticationFailure are logged).
QCoro::Task<std::optional<QString>> decryptToDest(QWidget *context, IdentityKeys keys, ChatMessage message,
                                                  MediaProgress onProgress, QString dest, QString peer);

// The bytes of an image message, kept in memory by the cache (its decrypted
// file is deleted at once). Nothing when the container is missing, the
// context went away, or the file is empty or over the cache's limit.
QCoro::Task<std::optional<QByteArray>> ensureMediaPreviewImage(QWidget *context, IdentityKeys keys,
                                                               ChatMessage message, MediaProgress onProgress,
                                                               QString peer);

// ---- Decoding images (safe on a worker thread) ----

// The size an image will show at, from its header alone (its rotation
// applied, no frame decoded). Nothing for bytes no reader understands, and
// for a header that claims more pixels than the reader's allocation limit
// lets it decode.
std::optional<QSize> imageDisplaySize(const QByteArray &bytes);

// The first frame of an image, rotated as its file says, scaled so that its
// width (or, with `byHeight`, its height) is `length` pixels (0: as it is).
// A null image when it cannot be decoded within the reader's limits.
QImage decodeImageBytes(const QByteArray &bytes, int length, bool byHeight);

// Runs image work (headers, decodes) on the decoders' own threads: at most
// half the cores, and below the interface thread's priority, so twenty
// bubbles decoding at once never starve the window.
QThreadPool *imageDecodePool();

namespace detail {
// Lowers the calling decoder thread's priority once.
void lowerDecoderThread();
} // namespace detail

template <typename Fn>
auto runImageWork(Fn fn)
{
    return platform::runInWorker(imageDecodePool(), [fn = std::move(fn)]() mutable {
        detail::lowerDecoderThread();
        return fn();
    });
}

// ---- Handing a decrypted file to the desktop ----

// A peer's file that the desktop could run rather than open: a desktop
// entry, an executable, a script or a shared library, by its name or by its
// content.
bool isLauncherFile(const QString &path);

// Opens `file` (named `name`) with the desktop's default application. The
// application gets a hard link (a private copy where linking fails) in a
// hand-off folder of its own, which releases and clearings of the preview
// cache leave alone, so the file stays while the application starts. A
// launcher is refused. Answers whether the desktop took it.
bool openFileExternally(const QString &file, const QString &name);

// Tests: what actually opens a file (null: the desktop's opener).
void setMediaFileOpenerForTests(std::function<bool(const QString &path)> opener);

} // namespace corvane
