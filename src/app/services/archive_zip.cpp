// The archive as one zip: the backup's payload, and what a backup import
// reads back. Both directions stream between files and the zip; libzip work
// runs in workers, one at a time on a given zip.

#include "app/services/archive_store.h"

#include "app/crypto/bech32.h"
#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/envelope_parse.h"
#include "app/services/archive_zip_read.h"
#include "app/services/backup_json.h"
#include "app/services/chat_store.h"
#include "platform/core/clock.h"
#include "platform/core/codecs.h"
#include "platform/core/durable_files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"
#include "platform/core/serial_queue.h"
#include "platform/core/worker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace corvane {

namespace {

using backup_json::LineOutcome;
using backup_json::applyMeta;
using platform::FileSystemException;
using zip_read::EntryRef;
using zip_read::LedgerRead;
using zip_read::RestoreEntry;
using zip_read::ZipContents;
using zip_read::ZipReader;
using platform::FormatException;
using platform::Json;

std::optional<ArchiveZipLimits> &limitsOverride()
{
    static std::optional<ArchiveZipLimits> limits;
    return limits;
}

QString join(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// ---- export ------------------------------------------------------------------

// A zip with no entries: libzip writes no file at all for one.
const QByteArray kEmptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

// The archive's regular files (links followed) relative to the root, the
// metadata first, then in path order so equal archives give equal zips.
QList<std::pair<QString, QFileInfo>> archiveFiles(const QString &root)
{
    QList<std::pair<QString, QFileInfo>> files;
    const QDir base(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Hidden files are never the archive's own: a restore's or a
        // write's unfinished file.
        if (!info.isFile() || info.fileName().startsWith(QLatin1Char('.')))
            continue;
        files.append({base.relativeFilePath(info.filePath()), info});
    }
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) {
        const bool aMeta = a.first == ArchiveStore::kMetaName;
        const bool bMeta = b.first == ArchiveStore::kMetaName;
        if (aMeta != bMeta)
            return aMeta;
        return a.first < b.first;
    });
    return files;
}

void writeZipNow(const QString &root, const QString &target, time_t mtime)
{
    const QList<std::pair<QString, QFileInfo>> files = archiveFiles(root);
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    QByteArray sibling = QFile::encodeName(folder + QStringLiteral("/.") + targetInfo.fileName() +
                                           QStringLiteral(".part-XXXXXX"));
    // A fresh unique name: the zip is written there, synced, then renamed.
    const int placeholder = ::mkostemp(sibling.data(), O_CLOEXEC);
    if (placeholder < 0)
        throw FileSystemException(systemError(QStringLiteral("Cannot create file")), target);
    ::close(placeholder);
    auto discard = qScopeGuard([&] { ::unlink(sibling.constData()); });

    if (files.isEmpty()) {
        QFile out(QFile::decodeName(sibling));
        if (!out.open(QIODevice::WriteOnly) || out.write(kEmptyZip) != kEmptyZip.size() || !out.flush())
            throw FileSystemException(QStringLiteral("Cannot write zip: ") + out.errorString(), target);
    } else {
        int code = 0;
        zip_t *zip = zip_open(sibling.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!zip) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString text = zipErrorText(&error);
            zip_error_fini(&error);
            throw FileSystemException(QStringLiteral("Cannot create zip: ") + text, target);
        }
        auto closeZip = qScopeGuard([&] { zip_discard(zip); });
        auto failWith = [&](const QString &what, const QString &path) {
            throw FileSystemException(what + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(zip)), path);
        };
        for (const auto &[name, info] : files) {
            // The length is fixed now: a ledger that grows meanwhile goes in
            // up to its last whole line at this moment.
            zip_source_t *source =
                zip_source_file(zip, QFile::encodeName(info.absoluteFilePath()).constData(), 0, info.size());
            if (!source)
                failWith(QStringLiteral("Cannot read file"), info.absoluteFilePath());
            const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                failWith(QStringLiteral("Cannot add to zip"), info.absoluteFilePath());
            }
            const auto entry = zip_uint64_t(index);
            // Ciphertext does not shrink: the fastest level costs least.
            if (zip_set_file_compression(zip, entry, ZIP_CM_DEFLATE, 1) != 0
                || zip_file_set_external_attributes(zip, entry, 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | 0644) << 16)
                       != 0
                || zip_file_set_mtime(zip, entry, mtime, 0) != 0)
                failWith(QStringLiteral("Cannot describe zip entry"), info.absoluteFilePath());
        }
        if (zip_close(zip) != 0)
            failWith(QStringLiteral("Cannot write zip"), target);
        closeZip.dismiss();
    }
    platform::syncFile(QFile::decodeName(sibling));
    if (::rename(sibling.constData(), QFile::encodeName(target).constData()) != 0)
        throw FileSystemException(systemError(QStringLiteral("Cannot replace file")), target);
    discard.dismiss();
    platform::syncFolder(folder);
}

// ---- import ------------------------------------------------------------------

// The bytes needed on disk for the entries whose files are missing.
qint64 bytesToRestore(const QString &root, const QList<RestoreEntry> &restores)
{
    qint64 total = 0;
    for (const RestoreEntry &r : restores) {
        if (!QFileInfo::exists(join(join(root, r.folder), r.name)))
            total += r.entry.size;
    }
    return total;
}

// Whether a name in a peer folder is a restore's unfinished file, left by a
// restore that was killed (earlier builds named them ".<name>.part-XXXXXX").
bool isPartialFile(const QString &name)
{
    return name.startsWith(QLatin1Char('.')) && name.contains(QLatin1String(".part-"));
}

// Restores all of the entries or none: each is streamed into a hidden file
// with a short name of its own (never derived from the entry's name) and
// synced; only when every one is whole do they take their names, never
// over a file that exists. A failure before that removes every one.
// Answers the paths it wrote.
QSet<QString> restoreAllNow(const ZipReader &reader, const QString &root, const QList<RestoreEntry> &restores)
{
    struct Staged {
        QByteArray temp;
        QString target;
        QString dir;
    };
    std::vector<Staged> staged;
    auto cleanup = qScopeGuard([&] {
        for (const Staged &s : staged)
            ::unlink(s.temp.constData());
    });
    for (const RestoreEntry &restore : restores) {
        const QString dir = join(root, restore.folder);
        const QString target = join(dir, restore.name);
        if (QFileInfo::exists(target))
            continue;
        platform::makeFolderDurably(dir);
        QByteArray temp = QFile::encodeName(dir + QStringLiteral("/.part-XXXXXX"));
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            throw FileSystemException(systemError(QStringLiteral("Cannot create file")), target);
        staged.push_back({temp, target, dir});
        auto closing = qScopeGuard([fd] { ::close(fd); });
        reader.stream(restore.entry.index, restore.entry.size, [&](const char *data, qint64 length) {
            while (length > 0) {
                const ssize_t n = ::write(fd, data, size_t(length));
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    throw FileSystemException(systemError(QStringLiteral("Cannot write file")), target);
                }
                data += n;
                length -= n;
            }
        });
        while (::fdatasync(fd) != 0) {
            if (errno != EINTR)
                throw FileSystemException(systemError(QStringLiteral("Cannot sync file")), target);
        }
    }
    QSet<QString> dirs;
    QSet<QString> written;
    for (const Staged &s : staged) {
        // Never over a file that appeared meanwhile: files are never
        // overwritten.
        if (::renameat2(AT_FDCWD, s.temp.constData(), AT_FDCWD, QFile::encodeName(s.target).constData(),
                        RENAME_NOREPLACE)
            != 0) {
            if (errno != EEXIST)
                throw FileSystemException(systemError(QStringLiteral("Cannot rename file")), s.target);
            continue;
        }
        dirs.insert(s.dir);
        written.insert(s.target);
    }
    for (const QString &dir : std::as_const(dirs))
        platform::syncFolder(dir);
    return written;
}

void logSkippedLine(const QString &error)
{
    platform::log(QStringLiteral("ArchiveStore"), QStringLiteral("zip line skipped: ") + error);
}

// The zip's metadata, opened with the own keys.
QCoro::Task<Json> openZipMeta(QString metaText, IdentityKeys keys)
{
    // Metadata sealed to us by anyone else is another profile's, however
    // it opens.
    QString metaSender;
    try {
        metaSender = senderAddressFromArmor(metaText).toLower();
    } catch (const platform::Exception &e) {
        throw FormatException(QStringLiteral("Backup metadata is damaged: ") + e.message());
    }
    if (metaSender != keys.address().toLower())
        throw ArchiveWrongProfileException();
    EnvelopeContent opened;
    try {
        opened = co_await decryptEnvelope(metaText, keys);
    } catch (const AuthenticationFailure &) {
        // No key slot opens for this identity (or the sealing was
        // altered, which cannot be told apart).
        throw ArchiveWrongProfileException();
    } catch (const platform::Exception &e) {
        throw FormatException(QStringLiteral("Backup metadata is damaged: ") + e.message());
    }
    Json meta = platform::parseJson(opened.text.toUtf8(), QStringLiteral("Metadata is not JSON"));
    if (!meta.is_object())
        throw FormatException(QStringLiteral("Metadata is not a JSON object"));
    co_return meta;
}

// Every ledger is read before any file is restored: a damaged one fails
// the import while nothing is written yet.
QCoro::Task<std::vector<std::pair<QString, LedgerRead>>> readZipLedgers(ZipContents contents, IdentityKeys keys,
                                                                        QString rootPath)
{
    std::vector<std::pair<QString, LedgerRead>> ledgers;
    for (const auto &[folder, entry] : contents.ledgers) {
        QSet<QString> inZip;
        for (const RestoreEntry &candidate : contents.candidates) {
            if (candidate.folder == folder)
                inZip.insert(candidate.name);
        }
        auto parsing = [reader = contents.reader, entry = entry, keys, inZip, dir = join(rootPath, folder)] {
            return zip_read::readLedgerNow(*reader, entry, keys, [&](const QString &name) {
                return inZip.contains(name) || QFileInfo(join(dir, name)).isFile();
            });
        };
        ledgers.emplace_back(folder, co_await platform::runInWorker(std::move(parsing)));
    }
    co_return ledgers;
}

// Only files that a ledger line of their own peer names are restored.
QList<RestoreEntry> namedRestores(const QList<RestoreEntry> &candidates,
                                  const std::vector<std::pair<QString, LedgerRead>> &ledgers)
{
    QList<RestoreEntry> restores;
    for (const RestoreEntry &candidate : candidates) {
        const auto named = std::find_if(ledgers.cbegin(), ledgers.cend(), [&](const auto &ledger) {
            return ledger.first == candidate.folder && ledger.second.cvfNames.contains(candidate.name);
        });
        if (named != ledgers.cend())
            restores.append(candidate);
    }
    return restores;
}

struct LedgerMessages {
    QList<ChatMessage> messages;
    QSet<QString> junk; // files this import wrote that no message shows
};

// The messages of one peer's ledger that count, and the restored files of
// lines that do not.
QCoro::Task<LedgerMessages> ledgerMessages(QString folder, LedgerRead ledger, IdentityKeys keys, QString rootPath,
                                           QSet<QString> restored)
{
    LedgerMessages result;
    if (ledger.moreErrors > 0)
        logSkippedLine(QStringLiteral("%1 more lines failed").arg(ledger.moreErrors));
    if (ledger.repeats > 0)
        logSkippedLine(QStringLiteral("%1 lines repeat an earlier one").arg(ledger.repeats));
    for (const LineOutcome &outcome : std::as_const(ledger.outcomes)) {
        if (!outcome.error.isEmpty()) {
            logSkippedLine(outcome.error);
            continue;
        }
        if (!outcome.message)
            continue;
        ChatMessage message = *outcome.message;
        message.id = ChatStore::newId();
        // Anyone who knows the address can seal to it: a line or file
        // counts only when the own address or the folder's peer sealed
        // it, and it is outgoing exactly when the own address did.
        const QString own = keys.address().toLower();
        if (!outcome.cvfName) {
            QString sender;
            try {
                sender = senderAddressFromArmor(message.armored).toLower();
            } catch (...) {
            }
            if (sender != own && sender != folder.toLower()) {
                logSkippedLine(QStringLiteral("Ledger line not sealed by this chat"));
                continue;
            }
            message.outgoing = sender == own;
        }
        if (outcome.cvfName) {
            const QString path = join(join(rootPath, folder), *outcome.cvfName);
            auto checking = [path] { return QFileInfo(path).isFile(); };
            const bool present = co_await platform::runInWorker(std::move(checking));
            if (!present)
                continue;
            try {
                const CvfInfo info = co_await readCvfInfo(path, keys);
                const QString sender = info.sender.toLower();
                if (sender != own && sender != folder.toLower())
                    throw FormatException(QStringLiteral("File not sealed by this chat"));
                message.outgoing = sender == own;
                message.text = info.note.value_or(QString());
                message.sentAt = info.sentAt;
                message.fileName = info.name;
                message.fileSize = info.size;
            } catch (...) {
                logSkippedLine(platform::describe(std::current_exception()));
                if (restored.contains(path))
                    result.junk.insert(path);
                continue;
            }
        }
        result.messages.append(std::move(message));
    }
    co_return result;
}

// The turns of the peers' folders, each taken once and all in one order
// (wipeAll's), so two holders of several turns never wait on each other.
template <typename QueueOf>
QCoro::Task<std::vector<platform::SerialQueue::Turn>> takePeerTurns(QStringList folders, QueueOf queueOf)
{
    folders.removeDuplicates();
    folders.sort();
    std::vector<platform::SerialQueue::Turn> turns;
    for (const QString &folder : std::as_const(folders))
        turns.push_back(co_await queueOf(folder).acquire());
    co_return turns;
}

} // namespace

int ArchiveStore::removePartialFilesNow(const QString &root)
{
    int removed = 0;
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &folder : folders) {
        const QStringList names = QDir(folder.absoluteFilePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        bool any = false;
        for (const QString &name : names) {
            if (isPartialFile(name) && QFile::remove(join(folder.absoluteFilePath(), name))) {
                ++removed;
                any = true;
            }
        }
        if (any)
            platform::syncFolder(folder.absoluteFilePath());
    }
    return removed;
}

const ArchiveZipLimits &ArchiveStore::zipLimits()
{
    static const ArchiveZipLimits defaults;
    return limitsOverride() ? *limitsOverride() : defaults;
}

void ArchiveStore::setZipLimits(std::optional<ArchiveZipLimits> limits)
{
    limitsOverride() = limits;
}

// Lambdas handed to a queue or a worker are named first: g++ 12 destroys a
// lambda temporary inside a co_await expression twice.

QCoro::Task<void> ArchiveStore::exportZip(QString file)
{
    co_await writeMeta();
    const QString folder = co_await root();
    const time_t now = time_t(platform::Clock::instance().nowMs() / 1000);
    auto writing = [folder, file, now] { writeZipNow(folder, file, now); };
    co_await platform::runInWorker(std::move(writing));
}

QCoro::Task<ArchiveZipData> ArchiveStore::readZip(QString file)
{
    if (!m_keys || !m_root)
        throw platform::StateError(QStringLiteral("ArchiveStore not initialized"));
    const IdentityKeys keys = *m_keys;
    const QString rootPath = *m_root;

    auto reading = [file, limits = zipLimits()] {
        return zip_read::scanZipNow(std::make_shared<ZipReader>(file), limits);
    };
    const ZipContents contents = co_await platform::runInWorker(std::move(reading));

    ArchiveZipData data;
    if (contents.metaText)
        applyMeta(co_await openZipMeta(*contents.metaText, keys), data);

    std::vector<std::pair<QString, LedgerRead>> ledgers = co_await readZipLedgers(contents, keys, rootPath);
    const QList<RestoreEntry> restores = namedRestores(contents.candidates, ledgers);
    QSet<QString> restored; // the files this import wrote
    if (!restores.isEmpty())
        restored = co_await restoreZipFiles(rootPath, contents.reader, restores);

    // A file this import wrote that no message can show (its header does not
    // parse, or a stranger sealed it) would only sit in the folder and ride
    // along in every later backup: it goes again, its lines with it.
    QSet<QString> junk;
    for (auto &[folder, ledger] : ledgers) {
        LedgerMessages read = co_await ledgerMessages(folder, std::move(ledger), keys, rootPath, restored);
        junk.unite(read.junk);
        if (!read.messages.isEmpty())
            data.messagesByPeer.emplace_back(folder, std::move(read.messages));
    }
    if (!junk.isEmpty())
        co_await removeZipJunk(junk);
    co_return data;
}

QCoro::Task<QSet<QString>> ArchiveStore::restoreZipFiles(QString rootPath, std::shared_ptr<ZipReader> reader,
                                                         QList<RestoreEntry> restores)
{
    auto measuring = [rootPath, restores] {
        platform::makeFolderDurably(rootPath);
        return std::pair(bytesToRestore(rootPath, restores), QStorageInfo(rootPath).bytesAvailable());
    };
    const auto [needed, available] = co_await platform::runInWorker(std::move(measuring));
    if (available >= 0 && needed > available)
        throw FileSystemException(QStringLiteral("Not enough free space to restore the zip's files"), rootPath);

    // The peers' turns, so no deletion or append of theirs runs under the
    // restore.
    QStringList folders;
    for (const RestoreEntry &restore : std::as_const(restores))
        folders.append(restore.folder);
    const std::vector<platform::SerialQueue::Turn> turns =
        co_await takePeerTurns(std::move(folders), [this](const QString &folder) -> platform::SerialQueue & {
            return peerQueue(folder);
        });
    if (!isActive())
        throw platform::StateError(QStringLiteral("ArchiveStore not initialized"));
    auto writing = [reader, root = *m_root, restores] { return restoreAllNow(*reader, root, restores); };
    QSet<QString> restored = co_await platform::runInWorker(std::move(writing));
    markStatsDirty();
    co_return restored;
}

QCoro::Task<void> ArchiveStore::removeZipJunk(QSet<QString> junk)
{
    QStringList folders;
    for (const QString &path : std::as_const(junk))
        folders.append(QFileInfo(path).dir().dirName());
    const std::vector<platform::SerialQueue::Turn> turns =
        co_await takePeerTurns(std::move(folders), [this](const QString &folder) -> platform::SerialQueue & {
            return peerQueue(folder);
        });
    auto removing = [junk] {
        for (const QString &path : junk)
            QFile::remove(path);
    };
    co_await platform::runInWorker(std::move(removing));
    markStatsDirty();
}

} // namespace corvane
