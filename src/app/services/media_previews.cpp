/*
 * Produces the decrypted copy of a file message, either as a file in the preview cache or as image
 * bytes in memory. Both ways share decryptIntoCache, which picks the place in the cache and has
 * decryptToDest find the container and fill it. That step takes no reference on the new file, so
 * the two callers retain it themselves once it exists. Owners are watched through a QPointer,
 * because they may be destroyed during a wait.
 */
#include "app/services/media_previews.h"

#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/services/file_flows.h"
#include "app/services/preview_cache.h"
#include "platform/core/errors.h"
#include "platform/core/exception_trace.h"

#include <QFileInfo>
#include <QPointer>

namespace corvane {

void logMediaFailure(const QString &component, const QString &step, const std::exception_ptr &error)
{
    platform::logFailureTraced(QLatin1Char('[') + component + QStringLiteral("] ") + step, error);
}

QString mediaPreviewName(const ChatMessage &message)
{
    // Only a missing name becomes "file"; an empty one stays empty. The result goes into a path,
    // so separators are replaced: "a/b\c.png" gives "a_b_c.png".
    if (!message.fileName)
        return QStringLiteral("file");
    QString name = *message.fileName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name;
}

QCoro::Task<std::optional<QString>> decryptToDest(QObject *owner, IdentityKeys keys, ChatMessage message,
                                                  MediaProgress onProgress, QString dest, QString peer)
{
    const QPointer<QObject> guard(owner);
    auto finding = findStoredCvf(peer, message);
    const std::optional<QString> container = co_await std::move(finding);
    // The owner is checked here and not again, so a decryption once begun runs to its end and may
    // still call onProgress after the owner has gone.
    if (!container || !guard)
        co_return std::nullopt;
    try {
        auto decrypting = decryptCvf(*container, dest, keys, [onProgress](double fraction) {
            if (onProgress)
                onProgress(fraction);
        });
        co_await std::move(decrypting);
    } catch (const AuthenticationFailure &) {
        // Must stand before the catch-all, which would otherwise log this failure too.
        throw;
    } catch (...) {
        logMediaFailure(QStringLiteral("media_preview"), QStringLiteral("decrypt"), std::current_exception());
        throw;
    }
    co_return dest;
}

namespace {

// The message's preview file made anew in the cache's folder (not yet held).
QCoro::Task<std::optional<QString>> decryptIntoCache(QObject *owner, IdentityKeys keys, ChatMessage message,
                                                     MediaProgress onProgress, QString peer)
{
    const QPointer<QObject> guard(owner);
    auto settling = MediaPreviewCache::instance().settle(MediaPreviewCache::fileFor(
        MediaPreviewCache::instance().rootDir(), message.id, mediaPreviewName(message)));
    // Wait for the old copy at this path to settle before preparing the same path again; a removal
    // still under way could otherwise meet the new file.
    co_await std::move(settling);
    if (!guard)
        co_return std::nullopt;
    const QString dest = MediaPreviewCache::instance().prepareDest(mediaPreviewName(message), message.id);
    if (!guard)
        co_return std::nullopt;
    auto decrypting = decryptToDest(owner, keys, message, std::move(onProgress), dest, peer);
    co_return co_await std::move(decrypting);
}

} // namespace

QCoro::Task<std::optional<QString>> ensureMediaPreviewFile(QObject *owner, IdentityKeys keys, ChatMessage message,
                                                           MediaProgress onProgress, QString peer)
{
    MediaPreviewCache &cache = MediaPreviewCache::instance();
    const QString key = message.id;
    const QString name = mediaPreviewName(message);
    auto report = [&onProgress](double fraction) {
        if (onProgress)
            onProgress(fraction);
    };
    // The cache's entry alone is not enough: if its file has vanished from disk, the code goes on
    // and makes it again.
    if (const std::optional<QString> held = cache.heldFile(key); held && QFileInfo(*held).isFile()) {
        report(1.0);
        co_return co_await cache.retain(*held, key);
    }
    // A copy given back a moment ago may still be on its way out.
    auto settling = MediaPreviewCache::instance().settle(
        MediaPreviewCache::fileFor(MediaPreviewCache::instance().rootDir(), key, name));
    co_await std::move(settling);
    if (const std::optional<QString> left = cache.existingOnDisk(message.fileSize, name, key)) {
        report(1.0);
        co_return co_await cache.retain(*left, key);
    }
    auto decrypting = decryptIntoCache(owner, keys, message, onProgress, peer);
    const std::optional<QString> file = co_await std::move(decrypting);
    if (!file)
        co_return std::nullopt;
    // Each of the three successful ways out retains exactly once, so one release by the caller
    // balances one call. A failed decryption leaves by exception before this and takes no
    // reference.
    co_return co_await MediaPreviewCache::instance().retain(*file, key);
}

QCoro::Task<std::optional<QByteArray>> ensureMediaPreviewImage(QObject *owner, IdentityKeys keys,
                                                               ChatMessage message, MediaProgress onProgress,
                                                               QString peer)
{
    const QString key = message.id;
    // Only bytes in memory are reused here; a file left on disk is not looked for, unlike in
    // ensureMediaPreviewFile.
    if (std::optional<QByteArray> bytes = MediaPreviewCache::instance().imageBytes(key)) {
        if (onProgress)
            onProgress(1.0);
        co_return bytes;
    }
    auto decrypting = decryptIntoCache(owner, keys, message, onProgress, peer);
    const std::optional<QString> file = co_await std::move(decrypting);
    if (!file)
        co_return std::nullopt;
    auto retaining = MediaPreviewCache::instance().retain(*file, key, true);
    co_await std::move(retaining);
    // Drop the file only after retain has finished: the answer below comes from the bytes the
    // cache kept, not from the file.
    MediaPreviewCache::instance().dropFileKeepImageBytes(key);
    co_return MediaPreviewCache::instance().imageBytes(key);
}

} // namespace corvane
