#pragma once

#include "platform/core/json.h"

#include <QDateTime>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvane {

// A backup found at the target.
struct BackupCopy {
    QString name;
    QDateTime modified; // local time
    qint64 size = 0;
    std::optional<QString> file; // readable as a local file
    std::optional<QString> uri;  // reachable only through the host

    friend bool operator==(const BackupCopy &, const BackupCopy &) = default;
};

// The user's encrypted backup: the archive zip sealed into a .cvf container
// for the own address alone (a ".cvb" file), written to the configured
// target (`backup_dir`): nothing set means `corvane_backup.cvb` in
// `backups` of the application-support folder; a path ending in ".cvb" is
// that file; any other path a folder receiving `corvane_backup.cvb`;
// "content:" addresses are reached through the host (ScopedFolder).
//
// Backups run one at a time: a request that comes while one is written
// waits, then writes a fresh one. A backup grows beside its target and
// replaces it only when whole and on disk, so a failed or killed backup
// never costs the last good one. Static members only.
class BackupStore {
public:
    BackupStore() = delete;

    static const QString kFileName; // corvane_backup.cvb

    // Seals the current archive into `file` with `name` as its header name.
    static QCoro::Task<void> writeTo(QString file, QString name);
    // Writes the backup to the configured target, records how long it took
    // and marks the backup taken; yields the written file (for a content
    // address, the local copy handed to the host).
    static QCoro::Task<QString> createLocalCopy();
    // Test-writes a full backup to `target` and on success stores it as the
    // target (with a bookmark for a path). Never fails: false when the write
    // failed, and then nothing is stored.
    static QCoro::Task<bool> adoptCustomTarget(QString target);
    static bool hasCustomDir();
    // Re-establishes the target named in a restored backup's settings, when
    // no target is set here and its bookmark resolves to something that
    // exists.
    static QCoro::Task<void> applyRestoredDir(platform::Json settings);
    static QCoro::Task<std::optional<BackupCopy>> targetInfo();
    static QString targetDisplayName();
    // The folder to show in the file manager, when there is one.
    static QCoro::Task<std::optional<QString>> revealTarget();
    // A readable local file for the copy. StateError "backup copy has no
    // file" / "backup copy is not readable".
    static QCoro::Task<QString> materialize(BackupCopy copy);
    static QCoro::Task<int> badgeCount();
    static QCoro::Task<bool> hasBackupableData();
    // `backups` in the application-support folder (not created).
    static QString defaultDirectory();
    // Deletes the work folders of backups and restores that a kill cut short
    // (the private temporary folder's "cv_export-*" and "cv_import_*" that no
    // running one holds). Answers how many went. Blocking; run at start.
    static int removeStaleWorkNow();
    // Marks `folder` (a "cv_import_*" work folder) as in use for as long as
    // the answer is held, so the sweep at start leaves it alone.
    // FileSystemException when the mark cannot be made.
    static std::shared_ptr<void> holdImportWorkNow(const QString &folder);
    // Deletes the default backups folder; a target chosen by the user is
    // never touched. Never fails.
    static QCoro::Task<void> wipe();
};

} // namespace corvane
