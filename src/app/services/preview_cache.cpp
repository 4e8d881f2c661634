/*
 * Hands out decrypted attachment files by key and deletes each one when its last hold is given
 * back. A caller normally waits in settle(), looks for the file with existingOnDisk() or writes it
 * to the path from prepareDest(), then calls retain() and later release(). Holds, paths and image
 * bytes live in maps under the key, while running deletions are tracked by file path. Deletion and
 * image reading run on workers, so the code after an await checks what may have changed meanwhile.
 */
#include "app/services/preview_cache.h"

#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"
#include "platform/core/spawn.h"
#include "platform/core/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <qcoro6/qcoro/qcorosignal.h>

#include <memory>

namespace corvane {

namespace {

const QString kPreviewFolder = QStringLiteral("cv_preview");
const QString kIpcOutFolder = QStringLiteral("cv_ipc_out");
const QString kHandoffFolder = QStringLiteral("cv_handoff");

// The one owner of the cache, built on first use. instance() fills it again after resetInstance()
// has emptied it, so a reference taken before a reset must not be used after it.
std::unique_ptr<MediaPreviewCache> &slot()
{
    static std::unique_ptr<MediaPreviewCache> cache;
    return cache;
}

// Deletes the file and then its folder when nothing else is left in it; a
// file being written into the same folder keeps the folder alive.
void deleteQuiet(const QString &file)
{
    QFile::remove(file);
    // Hidden and system entries count as content too. rmdir removes only an empty folder, so a
    // file that appears between the check and the removal still keeps its folder.
    QDir folder = QFileInfo(file).dir();
    if (folder.exists() && folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        folder.rmdir(folder.absolutePath());
}

QCoro::Task<void> removeFolders(QStringList names);

// The set is a raw pointer into the same cache that owns the revision, so it may be touched only
// while the guarded revision pointer is still set. The path and the job are held by value and
// outlive the cache.
QCoro::Task<void> deleteAndReport(QString file, QPointer<platform::Revision> done, QSet<QString> *deleting)
{
    auto work = [file] { deleteQuiet(file); };
    auto deleting_ = platform::runInWorker(std::move(work));
    // The failure is held back until the bookkeeping below is done. If it left at once, the path
    // would stay in the set and settle() would go on waiting for it.
    std::exception_ptr failure;
    try {
        co_await std::move(deleting_);
    } catch (...) {
        failure = std::current_exception();
    }
    // The cache may have been dropped meanwhile (tests); then so is the set.
    if (done) {
        // The path leaves the set before the bump, so a waiter woken by the signal finds it gone
        // when it looks again.
        deleting->remove(file);
        done->bump();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void MediaPreviewCache::deleteInBackground(const QString &file)
{
    // Marked before the job starts, so a settle() called right after a release already sees the
    // deletion as pending.
    m_deleting.insert(file);
    platform::spawn(deleteAndReport(file, &m_deletions, &m_deleting), QStringLiteral("[preview_cache] delete"));
}

QCoro::Task<void> MediaPreviewCache::settle(QString file)
{
    // The revision is bumped for every finished deletion, whichever file it was for, so the wait
    // loops until this file has left the set. The guarded pointer is tested first because the set
    // belongs to the same cache and is gone with it.
    QPointer<platform::Revision> deletions(&m_deletions);
    while (deletions && m_deleting.contains(file))
        co_await qCoro(deletions.data(), &platform::Revision::changed);
}

MediaPreviewCache &MediaPreviewCache::instance()
{
    auto &cache = slot();
    if (!cache)
        cache.reset(new MediaPreviewCache());
    return *cache;
}

void MediaPreviewCache::resetInstance()
{
    slot().reset();
}

QString MediaPreviewCache::rootDir() const
{
    return QDir(platform::privateTempRoot()).filePath(kPreviewFolder);
}

QString MediaPreviewCache::fileFor(const QString &root, const QString &folder, const QString &name)
{
    // A sender names the file; neither part may climb out of the cache.
    return root + QLatin1Char('/') + platform::sanitizeFileName(folder) + QLatin1Char('/')
           + platform::sanitizeFileName(name);
}

QString MediaPreviewCache::prepareDest(const QString &name, const QString &folder) const
{
    const QString root = rootDir();
    const QString file = fileFor(root, folder, name);
    // The root is made private before the folder inside it. Both paths come from fileFor(), which
    // existingOnDisk() uses as well, so a file written here is found there.
    platform::ensurePrivateDir(root);
    platform::ensurePrivateDir(QFileInfo(file).path());
    return file;
}

std::optional<QString> MediaPreviewCache::existingOnDisk(std::optional<qint64> expectedSize, const QString &name,
                                                         const QString &folder) const
{
    const QString file = fileFor(rootDir(), folder, name);
    const QFileInfo info(file);
    if (!info.isFile())
        return std::nullopt;
    // A file of another length, such as one cut off while it was written, counts as missing: with
    // 1000 bytes expected, a 600-byte file gives nothing. Without an expected size any regular
    // file is accepted, even an empty one.
    if (expectedSize && info.size() != *expectedSize)
        return std::nullopt;
    return file;
}

QCoro::Task<QString> MediaPreviewCache::retain(QString file, QString key, bool asImage)
{
    // The hold is recorded before the first wait, so heldFile() answers at once and a release
    // during the image read is counted properly. Retaining a key again raises its count and
    // replaces its path with the newer one.
    m_heldFiles.insert(key, file);
    m_refCounts[key] += 1;
    // Bytes already in memory are not read a second time. A failed read is only logged: the hold
    // stands, and the caller still gets the file.
    if (asImage && !m_imageBytes.contains(key)) {
        try {
            auto read = [file]() -> std::optional<QByteArray> {
                QFile f(file);
                if (!f.open(QIODevice::ReadOnly))
                    throw platform::FileSystemException(f.errorString(), file);
                const qint64 size = f.size();
                // The limit itself is included: an image of exactly 41943040 bytes is kept in
                // memory, one byte more is not. An empty file yields nothing, without an error.
                if (size <= 0 || size > kMaxImageBytes)
                    return std::nullopt;
                QByteArray bytes = f.readAll();
                // A truncated image must not enter the memory cache, where it would be served
                // until the next clearing.
                if (bytes.size() != size)
                    throw platform::FileSystemException(QStringLiteral("Short read: ") + f.errorString(), file);
                return bytes;
            };
            const quint64 before = m_revision.value();
            std::optional<QByteArray> bytes = co_await platform::runInWorker(std::move(read));
            // A clearing while the bytes were read must not bring them back.
            if (bytes && m_revision.value() == before)
                m_imageBytes.insert(key, std::move(*bytes));
        } catch (...) {
            platform::log(QStringLiteral("preview_cache"),
                          QStringLiteral("read image bytes failed: ") + platform::describe(std::current_exception()));
        }
    }
    co_return file;
}

std::optional<QString> MediaPreviewCache::heldFile(const QString &key) const
{
    const auto it = m_heldFiles.constFind(key);
    if (it == m_heldFiles.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QByteArray> MediaPreviewCache::imageBytes(const QString &key) const
{
    const auto it = m_imageBytes.constFind(key);
    if (it == m_imageBytes.constEnd())
        return std::nullopt;
    return *it;
}

void MediaPreviewCache::release(const QString &key)
{
    // With two holds the first release only lowers the count to 1, and the second goes on to the
    // deletion. An unknown key reads as 0 and falls through too, but has no file to delete. Image
    // bytes are left alone here and go only with clearSession().
    const int count = m_refCounts.value(key, 0);
    if (count > 1) {
        m_refCounts.insert(key, count - 1);
        return;
    }
    m_refCounts.remove(key);
    const std::optional<QString> file = heldFile(key);
    m_heldFiles.remove(key);
    if (file)
        deleteInBackground(*file);
}

void MediaPreviewCache::dropFileKeepImageBytes(const QString &key)
{
    // Ignores how many holds are left. A later release() for the key then finds neither count nor
    // file and does nothing, unless the key was retained again in between.
    m_refCounts.remove(key);
    const std::optional<QString> file = heldFile(key);
    m_heldFiles.remove(key);
    if (file)
        deleteInBackground(*file);
}

QCoro::Task<void> MediaPreviewCache::clearSession()
{
    // The maps are emptied before the first wait, so lookups give nothing while the folders are
    // still being deleted.
    m_refCounts.clear();
    m_heldFiles.clear();
    m_imageBytes.clear();
    // The clearing is often started and forgotten (a relock), and the cache
    // can be dropped while the folder is deleted; only a revision that still
    // exists is bumped.
    QPointer<platform::Revision> revision(&m_revision);
    const QStringList folders{kPreviewFolder, kIpcOutFolder};
    auto removing = removeFolders(folders);
    co_await std::move(removing);
    if (revision)
        revision->bump();
}

namespace {

QCoro::Task<void> removeFolders(QStringList names)
{
    QString root;
    // The root is resolved before the worker starts. Without a root there is nothing to delete, so
    // the failure is logged and the caller carries on as after a finished removal.
    try {
        root = platform::privateTempRoot();
    } catch (...) {
        platform::log(QStringLiteral("preview_cache"),
                      QStringLiteral("cleanup failed: ") + platform::describe(std::current_exception()));
        co_return;
    }
    auto work = [root, names] {
        for (const QString &name : names) {
            QDir folder(QDir(root).filePath(name));
            if (folder.exists())
                folder.removeRecursively();
        }
    };
    co_await platform::runInWorker(std::move(work));
}

} // namespace

QCoro::Task<void> cleanupMediaPreviewCache()
{
    const QStringList folders{kPreviewFolder, kIpcOutFolder, kHandoffFolder};
    auto removing = removeFolders(folders);
    co_await std::move(removing);
}

QString mediaHandoffDir()
{
    return QDir(platform::privateTempRoot()).filePath(kHandoffFolder);
}

QCoro::Task<void> removeMediaHandoffs()
{
    const QStringList folders{kHandoffFolder};
    auto removing = removeFolders(folders);
    co_await std::move(removing);
}

} // namespace corvane
