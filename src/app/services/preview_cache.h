#pragma once

#include "platform/core/observable.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace corvane {

// Decrypted copies of media attachments while the user looks at them: files
// handed out per key (a message id) with a hold count, and the bytes of small
// images kept in memory so a decrypted image need not stay on disk. Everything
// lives below the private temporary root and is wiped at start, when the user
// goes away, at every lock and at a profile wipe.
class MediaPreviewCache {
public:
    // Images larger than this are shown from their file only.
    static constexpr qint64 kMaxImageBytes = 40LL * 1024 * 1024;

    static MediaPreviewCache &instance();
    // Drops the instance (tests).
    static void resetInstance();

    // Bumped after every clearSession: holders drop their hold without
    // releasing and prepare their preview again.
    platform::Revision &revision() { return m_revision; }

    // The cache's folder (not created).
    QString rootDir() const;
    // Where the decrypted file for (name, folder) goes; its folder is created
    // 0700, the file is not. Both parts become one safe segment each.
    QString prepareDest(const QString &name, const QString &folder) const;
    // That file when it exists (with the expected length, when one is given).
    std::optional<QString> existingOnDisk(std::optional<qint64> expectedSize, const QString &name,
                                          const QString &folder) const;

    // Records one more hold of `file` under `key`; with `asImage` also keeps
    // the image's bytes in memory (read on a worker). Yields `file`.
    QCoro::Task<QString> retain(QString file, QString key, bool asImage = false);
    std::optional<QString> heldFile(const QString &key) const;
    std::optional<QByteArray> imageBytes(const QString &key) const;
    // Drops one hold; the last one deletes the file in the background.
    void release(const QString &key);
    // Forgets the key's file (deleted in the background) and keeps its bytes.
    void dropFileKeepImageBytes(const QString &key);
    // Forgets everything, deletes the folders, then bumps the revision.
    QCoro::Task<void> clearSession();
    // Completes once no deletion of `file` is under way: a file given back
    // is deleted in the background, and its name must not be reused (found
    // on disk, or decrypted into) before that is over.
    QCoro::Task<void> settle(QString file);

    // The file of (name, folder) below `root`.
    static QString fileFor(const QString &root, const QString &folder, const QString &name);

private:
    MediaPreviewCache() = default;
    void deleteInBackground(const QString &file);

    platform::Revision m_revision;
    platform::Revision m_deletions; // bumped when a background deletion ends
    QSet<QString> m_deleting;
    QHash<QString, int> m_refCounts;
    QHash<QString, QString> m_heldFiles;
    QHash<QString, QByteArray> m_imageBytes;
};

// Deletes the preview folder, the local API's outgoing folder and the
// hand-off folder with all they hold (at start); a failure on one does not
// keep the others.
QCoro::Task<void> cleanupMediaPreviewCache();

// Where decrypted files handed to other applications lie: apart from the
// cache, so neither a release nor a clearing (the window losing the focus
// to that application is one) deletes a file while it is being opened.
QString mediaHandoffDir();
// Empties it (a profile wipe).
QCoro::Task<void> removeMediaHandoffs();

} // namespace corvane
