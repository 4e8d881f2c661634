#pragma once

// Media attachments as the chat shows them: the kind of a file by its name,
// the decoding of images, and the hand-off of a decrypted file to the
// desktop's default application. The decrypted copies in the media preview
// cache come from the services (media_previews.h).

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/services/media_previews.h"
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
