/*
 * Writes the sealed backup to wherever the user keeps it, and finds, describes and fetches that
 * copy again. createLocalCopy(), adoptCustomTarget() and writeTo() each hand a job to one serial
 * queue, and every job ends in writeNow(), which exports an archive into a locked temporary folder
 * and encrypts it into the wanted file. The target in AppFlags is absent, a document URI, a tree
 * URI or a plain path, and most methods branch on that. On the reading side, targetInfo() yields a
 * copy that materialize() turns into a local file.
 */
#include "app/services/backup_store.h"

#include "app/crypto/cvf.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/scoped_folder.h"
#include "app/services/secure_store.h"
#include "platform/core/codecs.h"
#include "platform/core/durable_files.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"
#include "platform/core/serial_queue.h"
#include "platform/core/unique_fd.h"
#include "platform/core/worker.h"
#include "platform/storage/standard_dirs.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvane {

namespace {
// The sweep finds work folders by these prefixes alone, so a folder created under another name
// would not be cleaned up.
const QString kWorkPrefix = QStringLiteral("cv_export-");
const QString kImportPrefix = QStringLiteral("cv_import_");
const QString kWorkLock = QStringLiteral(".lock");
constexpr qint64 kUnlockedAgeMs = qint64(24) * 3600 * 1000;

// Creates and locks the work folder's lock file; the lock lasts as long as
// the descriptor.
std::shared_ptr<platform::UniqueFd> lockWorkFolder(const QString &folder)
{
    const QString lock = QDir(folder).filePath(kWorkLock);
    // O_EXCL makes the call fail if the lock file is already there, so a folder is locked by one
    // owner only. O_CLOEXEC matters because a child process inheriting the descriptor would keep
    // the lock alive after this process closed it. LOCK_NB reports a held lock at once instead of
    // waiting.
    auto fd = std::make_shared<platform::UniqueFd>(
        ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd->get() < 0 || ::flock(fd->get(), LOCK_EX | LOCK_NB) != 0)
        platform::throwFileError(QStringLiteral("Cannot lock temporary folder"), lock);
    return fd;
}
} // namespace

// The caller has nothing to do with the result but keep it: when the last copy goes, the
// descriptor closes and the lock ends.
std::shared_ptr<void> BackupStore::holdImportWorkNow(const QString &folder)
{
    return lockWorkFolder(folder);
}

int BackupStore::removeStaleWorkNow()
{
    int removed = 0;
    // Hidden folders are included. A matching folder without a lock file that was modified two
    // hours ago stays (7,200,000 ms is below 86,400,000), while one two days old goes.
    const QDir base(platform::privateTempRoot());
    const QStringList names = base.entryList({kWorkPrefix + QLatin1Char('*'), kImportPrefix + QLatin1Char('*')},
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString folder = base.filePath(name);
        platform::UniqueFd fd(
            ::open(QFile::encodeName(QDir(folder).filePath(kWorkLock)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // The system drops a lock when its process ends, even by a crash. Getting the lock
        // therefore means the owner is gone, and `fd` keeps it until the folder has been removed.
        if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // a backup under way
        // Without a lock file the folder may be a running backup of an
        // earlier build, which takes no lock: only an old one goes.
        if (fd.get() < 0 && QFileInfo(folder).lastModified().msecsTo(QDateTime::currentDateTime()) < kUnlockedAgeMs)
            continue;
        // Only folders removed completely are counted; one that resists is left for a later sweep.
        if (QDir(folder).removeRecursively())
            ++removed;
    }
    return removed;
}

const QString BackupStore::kFileName = QStringLiteral("corvane_backup.cvb");

namespace {

// One backup at a time, whoever asks: the data screen, the auto-backup and
// an export would otherwise write the same target at once.
platform::SerialQueue &backupQueue()
{
    // Code inside a queued job calls writeNow() or writeToTarget() directly. Waiting there for
    // another job of this queue would mean waiting for itself.
    static platform::SerialQueue queue;
    return queue;
}

// Goes by the text alone, without a look at the disk: "/x/My.CVB" counts as a file, "/x/backup" as
// a folder.
bool isCvbPath(const QString &target)
{
    return target.toLower().endsWith(QLatin1String(".cvb"));
}

// The backup file of a path target: the path itself for a ".cvb" path,
// else the standard name in that folder.
QString pathTargetFile(const QString &target)
{
    return isCvbPath(target) ? target : QDir(target).filePath(BackupStore::kFileName);
}

// Has to run before a path target is touched. Without a stored bookmark it does nothing.
QCoro::Task<void> ensureScopedAccess()
{
    if (auto bookmark = AppFlags::backupDirBookmark())
        co_await ScopedFolder::startAccess(*bookmark);
}

// Lambdas handed to a queue or a worker are named first: g++ 12 destroys a
// lambda temporary inside a co_await expression twice.

QCoro::Task<void> makeFolder(QString path)
{
    auto making = [path] { platform::makeFolderDurably(path); };
    co_await platform::runInWorker(std::move(making));
}

QCoro::Task<void> removeFile(QString path)
{
    auto removing = [path] { QFile::remove(path); };
    co_await platform::runInWorker(std::move(removing));
}

// The backup itself, outside the queue: export the archive zip into a
// private temporary folder, seal it for the own address into `file`.
QCoro::Task<void> writeNow(QString file, QString name)
{
    // Loaded first, so that a failure here leaves no temporary folder behind.
    const IdentityKeys keys = co_await SecureStore::instance().loadKeyPair();
    auto making = [] {
        const QString base = platform::privateTempRoot();
        QTemporaryDir dir(base + QLatin1Char('/') + kWorkPrefix + QStringLiteral("XXXXXX"));
        if (!dir.isValid())
            throw platform::FileSystemException(QStringLiteral("Cannot create temporary folder"), base);
        // `dir` dies when this lambda returns, and with auto-removal it would take the folder
        // along before the export starts.
        dir.setAutoRemove(false);
        // Held while the backup runs: the sweep at start takes only folders
        // no living backup holds.
        try {
            auto fd = lockWorkFolder(dir.path());
            // The lock travels with the path: `work` holds it in the coroutine until the folder
            // has been deleted below.
            return std::pair(dir.path(), fd);
        } catch (...) {
            dir.remove();
            throw;
        }
    };
    const auto work = co_await platform::runInWorker(std::move(making));
    const QString temp = work.first;
    // A catch block may not contain co_await, so the error is parked here, the folder is removed
    // on success and failure alike, and only then is the error thrown again.
    std::exception_ptr failure;
    try {
        const QString zip = QDir(temp).filePath(QStringLiteral("archive.zip"));
        co_await ArchiveStore::instance().exportZip(zip);
        const QStringList recipients{keys.address()};
        co_await encryptCvf(zip, name, file, recipients, keys);
    } catch (...) {
        failure = std::current_exception();
    }
    auto removing = [temp] { QDir(temp).removeRecursively(); };
    co_await platform::runInWorker(std::move(removing));
    if (failure)
        std::rethrow_exception(failure);
}

[[noreturn]] void refusedByHost()
{
    throw platform::StateError(QStringLiteral("write to backup target failed"));
}

QCoro::Task<QString> writeToTarget(std::optional<QString> target, std::optional<QString> label)
{
    if (!target) {
        const QString folder = BackupStore::defaultDirectory();
        co_await makeFolder(folder);
        const QString file = QDir(folder).filePath(BackupStore::kFileName);
        co_await writeNow(file, BackupStore::kFileName);
        co_return file;
    }
    // The scoped targets cannot be written by path. The backup is first written to a private local
    // file, which is then handed over to the document or the tree.
    if (ScopedFolder::isDocUri(*target) || ScopedFolder::isTreeUri(*target)) {
        const bool document = ScopedFolder::isDocUri(*target);
        const QString name = document ? label.value_or(BackupStore::kFileName) : BackupStore::kFileName;
        auto locating = [name] {
            // The label of a document is free text; a slash in it must not lead out of the
            // temporary folder. The unchanged name still goes into the backup.
            return QDir(platform::privateTempRoot()).filePath(platform::sanitizeFileName(name, BackupStore::kFileName));
        };
        const QString local = co_await platform::runInWorker(std::move(locating));
        co_await writeNow(local, name);
        bool taken = false;
        if (document)
            taken = co_await ScopedFolder::writeDocument(*target, local);
        else
            taken = co_await ScopedFolder::writeFile(*target, local);
        // The local file stays on success, since its path is the result; after a refusal it is
        // deleted before the error is thrown.
        if (taken)
            co_return local;
        co_await removeFile(local);
        refusedByHost();
    }
    co_await ensureScopedAccess();
    const QString file = pathTargetFile(*target);
    const QFileInfo info(file);
    // For "/data/mine.cvb" this makes "/data". For the folder target "/data/b" it makes "/data/b",
    // and the file becomes "/data/b/corvane_backup.cvb".
    co_await makeFolder(info.absolutePath());
    co_await writeNow(file, info.fileName());
    co_return file;
}

// A missing file and a folder of that name both give nothing.
std::optional<BackupCopy> localInfo(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return std::nullopt;
    return BackupCopy{info.fileName(), info.lastModified().toLocalTime(), info.size(), file, std::nullopt};
}

std::optional<BackupCopy> externalByName(const QList<ExternalBackupFile> &files)
{
    for (const ExternalBackupFile &f : files) {
        // Takes the first match in any letter case, such as "Corvane_Backup.CVB". Lowering one
        // side is enough only while kFileName itself is in lower case.
        if (f.name.toLower() != BackupStore::kFileName)
            continue;
        BackupCopy copy{f.name, QDateTime::fromMSecsSinceEpoch(f.modified), f.size, std::nullopt, std::nullopt};
        // Empty texts stay unset, because materialize() takes a set `file` as usable without
        // looking further.
        if (f.path && !f.path->isEmpty())
            copy.file = *f.path;
        if (!f.uri.isEmpty())
            copy.uri = f.uri;
        return copy;
    }
    return std::nullopt;
}

} // namespace

QString BackupStore::defaultDirectory()
{
    return QDir(platform::StandardDirs::applicationSupport()).filePath(QStringLiteral("backups"));
}

bool BackupStore::hasCustomDir()
{
    return AppFlags::backupDir().has_value();
}

// Leaves AppFlags alone: such an export neither clears the pending changes nor counts for the
// measured duration.
QCoro::Task<void> BackupStore::writeTo(QString file, QString name)
{
    auto writing = [file, name]() -> QCoro::Task<void> { co_await writeNow(file, name); };
    co_await backupQueue().run(std::move(writing));
}

QCoro::Task<QString> BackupStore::createLocalCopy()
{
    auto writing = []() -> QCoro::Task<QString> {
        // Read when the job runs, not when it is queued, so a target adopted by an earlier job is
        // already in force.
        const std::optional<QString> target = AppFlags::backupDir();
        const std::optional<QString> label =
            target && ScopedFolder::isDocUri(*target) ? AppFlags::backupDirLabel() : std::nullopt;
        // Started inside the job, so time spent waiting in the queue is not counted.
        // AutoBackupService derives its delay from this duration.
        QElapsedTimer stopwatch;
        stopwatch.start();
        const QString file = co_await writeToTarget(target, label);
        // Reached only after a successful write; a failed one leaves the old duration and the
        // pending changes as they were.
        AppFlags::setLastBackupDurationMs(stopwatch.elapsed());
        AppFlags::markBackupTaken();
        co_return file;
    };
    co_return co_await backupQueue().run(std::move(writing));
}

// The test write is a full backup. Only when it succeeds is the target stored and the backup
// marked as taken; otherwise the result is false and the old target stays.
QCoro::Task<bool> BackupStore::adoptCustomTarget(QString target)
{
    auto adopting = [target]() -> QCoro::Task<bool> {
        try {
            co_await writeToTarget(target, std::nullopt);
        } catch (...) {
            platform::logFailure(QStringLiteral("[BackupStore] test write"), std::current_exception());
            co_return false;
        }
        std::optional<QByteArray> bookmark;
        // Asked for after the write, when the target exists. Content URIs are stored without a
        // bookmark.
        if (!target.startsWith(QLatin1String("content:")))
            bookmark = co_await ScopedFolder::bookmarkFor(target);
        AppFlags::setBackupDir(target, bookmark);
        AppFlags::markBackupTaken();
        co_return true;
    };
    co_return co_await backupQueue().run(std::move(adopting));
}

// Takes over the folder from restored settings only when no target is set yet. Whatever is missing
// or unusable ends it quietly, leaving the default in place.
QCoro::Task<void> BackupStore::applyRestoredDir(platform::Json settings)
{
    if (AppFlags::backupDir() || !settings.is_object())
        co_return;
    const auto dir = settings.find("backupDir");
    if (dir == settings.end() || !dir->is_string())
        co_return;
    const QString text = platform::fromStd(dir->get<std::string>()).trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1String("content:")))
        co_return;
    // Decided from the restored text, then compared below with what is really on disk: a ".cvb"
    // text whose bookmark leads to a folder is ignored.
    const bool isFile = isCvbPath(text);
    const auto encoded = settings.find("backupDirBookmark");
    if (encoded == settings.end() || !encoded->is_string() || encoded->get_ref<const std::string &>().empty())
        co_return;
    const std::string &base64 = encoded->get_ref<const std::string &>();
    const std::optional<QByteArray> bookmark =
        platform::tryDecodeBase64(QByteArrayView(base64.data(), qsizetype(base64.size())));
    if (!bookmark || bookmark->isEmpty())
        co_return;
    const std::optional<QString> path = co_await ScopedFolder::startAccess(*bookmark);
    if (!path || path->isEmpty())
        co_return;
    const QFileInfo info(*path);
    // The path the bookmark yields is stored, not the restored text, as the two can differ.
    if (isFile ? info.isFile() : info.isDir())
        AppFlags::setBackupDir(*path, bookmark);
}

QCoro::Task<std::optional<BackupCopy>> BackupStore::targetInfo()
{
    const std::optional<QString> target = AppFlags::backupDir();
    if (!target)
        co_return localInfo(QDir(defaultDirectory()).filePath(kFileName));
    if (ScopedFolder::isDocUri(*target)) {
        const std::optional<ExternalBackupFile> doc = co_await ScopedFolder::documentInfo(*target);
        if (!doc)
            co_return std::nullopt;
        // Only the URI is set, so materialize() has to copy the document before it can be read.
        co_return BackupCopy{doc->name, QDateTime::fromMSecsSinceEpoch(doc->modified), doc->size, std::nullopt, *target};
    }
    if (ScopedFolder::isTreeUri(*target))
        co_return externalByName(co_await ScopedFolder::listCvb(*target));
    co_await ensureScopedAccess();
    co_return localInfo(pathTargetFile(*target));
}

QString BackupStore::targetDisplayName()
{
    const std::optional<QString> target = AppFlags::backupDir();
    if (!target)
        return kFileName;
    if (ScopedFolder::isDocUri(*target))
        return AppFlags::backupDirLabel().value_or(kFileName);
    if (ScopedFolder::isTreeUri(*target) || !isCvbPath(*target))
        return kFileName;
    return QFileInfo(*target).fileName();
}

QCoro::Task<std::optional<QString>> BackupStore::revealTarget()
{
    const std::optional<QString> target = AppFlags::backupDir();
    if (!target)
        co_return defaultDirectory();
    // A single document offers no folder to show; a ".cvb" path shows the folder around it.
    if (ScopedFolder::isDocUri(*target))
        co_return std::nullopt;
    if (ScopedFolder::isTreeUri(*target))
        co_return *target;
    co_await ensureScopedAccess();
    if (isCvbPath(*target))
        co_return QFileInfo(*target).absolutePath();
    co_return *target;
}

QCoro::Task<QString> BackupStore::materialize(BackupCopy copy)
{
    // A local path wins over a URI and is returned without checking that the file is still there.
    if (copy.file)
        co_return *copy.file;
    if (copy.uri && !copy.uri->isEmpty()) {
        if (auto path = co_await ScopedFolder::copyDocumentToCache(*copy.uri))
            co_return *path;
        throw platform::StateError(QStringLiteral("backup copy is not readable"));
    }
    throw platform::StateError(QStringLiteral("backup copy has no file"));
}

QCoro::Task<int> BackupStore::badgeCount()
{
    // A count of 5,000,000,000 shows as 2,147,483,647 instead of overflowing int.
    auto clamp = [](qint64 count) { return int(std::min<qint64>(count, std::numeric_limits<int>::max())); };
    // With auto-backup on, pending changes are not shown, since they get saved anyway; only a
    // recorded failure gives 1.
    if (AppFlags::autoBackupEnabled())
        co_return AppFlags::autoBackupError() ? 1 : 0;
    const qint64 changes = AppFlags::backupChangeCount();
    if (AppFlags::lastBackupAt())
        co_return clamp(changes);
    if (changes > 0)
        co_return clamp(changes);
    // Never backed up and no counted changes: 1 if there is a contact or a message to lose, else
    // 0.
    const bool something = co_await hasBackupableData();
    co_return something ? 1 : 0;
}

QCoro::Task<bool> BackupStore::hasBackupableData()
{
    // Each awaited value is bound to a local: g++ 12 frees a temporary of a
    // co_await inside a condition while the coroutine is still suspended.
    const QList<Contact> contacts = co_await SecureStore::instance().loadContacts();
    if (!contacts.isEmpty())
        co_return true;
    const bool messages = co_await ChatStore::instance().hasAnyMessages();
    co_return messages;
}

// Removes only the default folder; a custom target is not touched. Errors are swallowed, so the
// caller cannot tell whether anything was left.
QCoro::Task<void> BackupStore::wipe()
{
    auto removing = [folder = defaultDirectory()] { QDir(folder).removeRecursively(); };
    try {
        co_await platform::runInWorker(std::move(removing));
    } catch (...) {
    }
}

} // namespace corvane
