/*
 * Mirrors chats to disk as one folder per peer address, holding a ledger of JSON lines and the
 * chat's .cvf files, plus one encrypted metadata file in the root. Public methods check that keys
 * and root are set, then queue a job on the peer's serial queue; the job checks again and hands
 * plain copies of its data to a worker that does the file work. Appends adjust cached statistics
 * in place, while removals mark them for a rescan, and an epoch counter tells a running scan that
 * something changed. Metadata writes have their own queue and follow a short quiet time after
 * setting or contact changes. init() must supply the keys first; wipeAll() drops them, which turns
 * waiting jobs into no-ops.
 */
#include "app/services/archive_store.h"

#include "app/crypto/bech32.h"
#include "app/crypto/envelope.h"
#include "app/crypto/primitives.h"
#include "app/services/app_flags.h"
#include "app/services/backup_store.h"
#include "app/services/chat_store.h"
#include "app/services/ledger_lines.h"
#include "app/services/secure_store.h"
#include "platform/core/clock.h"
#include "platform/core/codecs.h"
#include "platform/core/durable_files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"
#include "platform/core/serial_queue.h"
#include "platform/core/spawn.h"
#include "platform/core/worker.h"
#include "platform/storage/standard_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <vector>

namespace corvane {

const ArchiveStats ArchiveStats::empty{};

namespace {

using platform::Json;

const QString kRootName = QStringLiteral("archive");
const QString kLegacyName = QStringLiteral("cvf");
// Quiet time after the last change before the metadata file is written.
constexpr std::chrono::milliseconds kMetaDelay{2000};

// A function-local static, so the store is built on first use; instance() fills the slot and
// resetInstance() empties it.
std::unique_ptr<ArchiveStore> &slot()
{
    static std::unique_ptr<ArchiveStore> store;
    return store;
}

void logFailure(const QString &step, std::exception_ptr error)
{
    platform::logFailure(QStringLiteral("[ArchiveStore] ") + step, error);
}

QString supportPath(const QString &name)
{
    return QDir(platform::StandardDirs::applicationSupport()).filePath(name);
}

// Peers come from payloads, file headers and companion requests: only an
// address may become a folder, and always in its one lower-case spelling.
QString peerFolderName(const QString &peer)
{
    // Any decoding failure becomes an ArgumentError. appendMessages() and migrate() rely on that
    // type to tell a chat that can't be mirrored from a disk failure worth retrying.
    try {
        decodeBech32(peer);
    } catch (const platform::Exception &) {
        throw platform::ArgumentError(QStringLiteral("Archive peer is not an address"));
    }
    return peer.toLower();
}

// A name is plain only if sanitizing leaves it unchanged. A name that would be altered is refused,
// not quietly mapped to some other file in the peer's folder.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && platform::sanitizeFileName(name, QString()) == name;
}

QString join(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// The line objects of a ledger in file order; a missing ledger has none.
// Lines end at LF, CRLF or a lone CR; blank lines and lines that are not a
// JSON object are skipped. A ledger that is not UTF-8 fails as a whole.
QList<Json> readLedger(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    // An existing ledger that can't be opened throws instead of counting as empty; otherwise a
    // deduplicating append would write every message a second time.
    if (!file.open(QIODevice::ReadOnly))
        throw platform::FileSystemException(QStringLiteral("Cannot read ledger: ") + file.errorString(), path);
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when a read fails midway. Without this check removeNow()
    // could take a shortened ledger for the whole one and write it back without the rest.
    if (file.error() != QFileDevice::NoError)
        throw platform::FileSystemException(QStringLiteral("Cannot read ledger: ") + file.errorString(), path);
    const QString text = platform::decodeUtf8(bytes, QStringLiteral("Ledger is not valid UTF-8"));

    QList<Json> lines;
    auto take = [&](QStringView line) {
        if (line.trimmed().isEmpty())
            return;
        Json json;
        try {
            json = platform::parseJson(line.toUtf8());
        } catch (const platform::FormatException &) {
            // One damaged line, such as the tail of an interrupted append, must not make the other
            // lines of the chat unreadable.
            return;
        }
        if (json.is_object())
            lines.append(std::move(json));
    };
    forEachLedgerLine(text, take);
    return lines;
}

// A missing key and a value that is not a string both give nullopt, so such a line never equals a
// digest or file name being looked for.
std::optional<QString> stringMember(const Json &line, const char *key)
{
    auto it = line.find(key);
    if (it == line.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A message's ledger line: the file form for a file message, else the text
// form; a text message without armor gets one sealed to the own address now.
Json lineFor(const IdentityKeys &keys, const ChatMessage &message)
{
    // The "sha", "cvf" and "at" members are what appendNow() and removeNow() later match lines by,
    // so their keys and formats must stay the same on both sides.
    Json line = Json::object();
    line["at"] = timeToEpochMs(message.at);
    line["out"] = message.outgoing;
    line["sha"] = platform::toStd(message.armorSha);
    if (message.cvfName) {
        line["cvf"] = platform::toStd(*message.cvfName);
    } else if (!message.armored.isEmpty()) {
        line["armored"] = platform::toStd(message.armored);
    } else {
        // Seals synchronously, which is acceptable because appendNow() runs in a worker. The time
        // sealed in is the sending time, or the message's own time when none is recorded.
        line["armored"] = platform::toStd(encryptEnvelopeNow(message.text, keys.address(), keys, message.meta,
                                                             message.sentAt.value_or(message.at)));
    }
    return line;
}

// What the worker reports back to appendInTurn(). The worker never touches the store's members;
// the cached figures are changed from this result once the worker is done.
struct Appended {
    bool wrote = false;
    bool ledgerWasNew = false;
    qint64 lines = 0;
    QList<qint64> fileSizes; // of the appended messages' files that exist
};

// One append in the peer's folder; runs in a worker inside the peer's turn.
Appended appendNow(const QString &root, const QString &folder, const QList<ChatMessage> &messages, bool dedupe,
                   const IdentityKeys &keys)
{
    const QString dir = join(root, folder);
    const QString ledger = join(dir, ArchiveStore::kLedgerName);
    QSet<QString> known;
    // The ledger is read only when deduplication is asked for; a plain append doesn't depend on
    // the old lines being readable.
    if (dedupe) {
        for (const Json &line : readLedger(ledger)) {
            if (auto sha = stringMember(line, "sha"))
                known.insert(*sha);
        }
    }
    QByteArray buffer;
    QList<const ChatMessage *> appended;
    for (const ChatMessage &message : messages) {
        // The set is not extended: two messages of one call with one digest
        // are both written.
        if (dedupe && known.contains(message.armorSha))
            continue;
        // The lines are gathered in one buffer so that the whole call reaches the ledger as a
        // single append.
        buffer += platform::jsonBytes(lineFor(keys, message));
        buffer += '\n';
        appended.append(&message);
    }
    Appended result;
    // Everything was a duplicate or the list was empty: no folder is created and wrote stays
    // false, so the caller leaves the statistics alone.
    if (buffer.isEmpty())
        return result;
    platform::makeFolderDurably(dir);
    result.ledgerWasNew = platform::appendLinesDurably(ledger, buffer);
    result.wrote = true;
    result.lines = appended.size();
    for (const ChatMessage *message : appended) {
        if (!message->cvfName || !isPlainFileName(*message->cvfName))
            continue;
        // A line may name a file that isn't in the folder. Such a message still counts as a line
        // but adds no file size.
        const QFileInfo file(join(dir, *message->cvfName));
        if (file.isFile())
            result.fileSizes.append(file.size());
    }
    return result;
}

// Removes exactly one line per message: a file message's by its file name, a
// text message's first line with its digest, preferring one with its time.
// One chat may hold two messages with one digest (an item taken in again
// after the memo forgot it); the other's line and file stay.
void removeNow(const QString &root, const QString &folder, const QList<ChatMessage> &messages)
{
    const QString dir = join(root, folder);
    for (const ChatMessage &message : messages) {
        // A file that cannot be deleted is left behind; the line still goes.
        if (message.cvfName && isPlainFileName(*message.cvfName))
            QFile::remove(join(dir, *message.cvfName));
    }
    const QString ledger = join(dir, ArchiveStore::kLedgerName);
    const QList<Json> lines = readLedger(ledger);
    // Marks the lines already claimed, so two messages with the same digest in one call remove two
    // lines instead of both matching the first.
    std::vector<bool> dropped(size_t(lines.size()), false);
    bool anyDropped = false;
    auto drop = [&](auto matches) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!dropped[size_t(i)] && matches(lines[i])) {
                dropped[size_t(i)] = true;
                anyDropped = true;
                return true;
            }
        }
        return false;
    };
    for (const ChatMessage &message : messages) {
        if (message.cvfName) {
            drop([&](const Json &line) { return stringMember(line, "cvf") == *message.cvfName; });
            continue;
        }
        // A message without a valid time can't match by time and goes straight to the match by
        // digest alone.
        const std::optional<qint64> at =
            message.at.isValid() ? std::optional(message.at.toMSecsSinceEpoch()) : std::nullopt;
        auto sameSha = [&](const Json &line) { return stringMember(line, "sha") == message.armorSha; };
        // Example: two lines share a digest, with times 100 and 200. A message at 200 drops the
        // second line. A message at 300 matches neither by time, so the fallback below drops the
        // first.
        const bool byTime = drop([&](const Json &line) {
            auto it = line.find("at");
            return sameSha(line) && at && it != line.end() && it->is_number_integer() && it->get<qint64>() == *at;
        });
        if (!byTime)
            drop(sameSha);
    }
    // With no matching line the ledger is left untouched and not rewritten.
    if (!anyDropped)
        return;
    // The ledger is rebuilt from the parsed lines, so blank or damaged lines that readLedger()
    // skipped disappear in the rewrite.
    QByteArray kept;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!dropped[size_t(i)]) {
            kept += platform::jsonBytes(lines[i]);
            kept += '\n';
        }
    }
    // When no line remains the ledger is deleted, not left behind as an empty file.
    if (kept.isEmpty())
        platform::removeFileDurably(ledger);
    else
        platform::replaceFileDurably(ledger, kept);
}

// Counts from disk alone. A folder with 3 ledger lines and two .cvf files of 10 and 40 bytes adds
// 1 chat, 3 messages and 2 files, with sizes from 10 to 40. A ledger that can't be read fails the
// whole scan.
ArchiveStats scanStats(const QString &root)
{
    if (!QFileInfo(root).isDir())
        return ArchiveStats::empty;
    ArchiveStats stats;
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &folder : folders) {
        const qint64 lines = readLedger(join(folder.absoluteFilePath(), ArchiveStore::kLedgerName)).size();
        qint64 files = 0;
        const QFileInfoList entries = QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &entry : entries) {
            if (!entry.fileName().toLower().endsWith(QLatin1String(".cvf")))
                continue;
            ++files;
            const qint64 size = entry.size();
            stats.minFileSize = stats.minFileSize ? std::min(*stats.minFileSize, size) : size;
            stats.maxFileSize = stats.maxFileSize ? std::max(*stats.maxFileSize, size) : size;
        }
        // An empty folder is not a chat; resolveCvf() creates the folder before anything is stored
        // in it.
        if (lines > 0 || files > 0)
            ++stats.chats;
        stats.messages += lines;
        stats.files += files;
    }
    return stats;
}

// A folder that doesn't exist counts as removed, so a repeated wipe or migration doesn't fail
// here.
void removeFolder(const QString &path)
{
    QDir dir(path);
    if (dir.exists() && !dir.removeRecursively())
        throw platform::FileSystemException(QStringLiteral("Cannot delete folder"), path);
}

} // namespace

// Lambdas handed to a queue or a worker are named first: g++ 12 destroys a
// lambda temporary inside a co_await expression twice.

ArchiveStore &ArchiveStore::instance()
{
    auto &store = slot();
    if (!store)
        store.reset(new ArchiveStore());
    return *store;
}

void ArchiveStore::resetInstance()
{
    slot().reset();
}

// The QObject is the receiver of the signal connections made in init(). Destroying it with the
// store disconnects them, so no signal calls into a deleted store.
ArchiveStore::ArchiveStore()
    : m_context(std::make_unique<QObject>()), m_metaQueue(std::make_shared<platform::SerialQueue>())
{
}

ArchiveStore::~ArchiveStore() = default;

bool ArchiveStore::isActive() const
{
    return m_keys.has_value() && m_root.has_value();
}

platform::SerialQueue &ArchiveStore::peerQueue(const QString &folder)
{
    // The lookup inserts an empty pointer for a new folder, which is filled at once. One queue per
    // folder keeps a chat's changes in order without making other chats wait. Callers must pass
    // the name from peerFolderName(), or one chat could get two queues.
    auto &queue = m_peerQueues[folder];
    if (!queue)
        queue = std::make_shared<platform::SerialQueue>();
    return *queue;
}

void ArchiveStore::markStatsDirty()
{
    // The dirty flag makes the next stats() scan again, and the new epoch stops a scan already
    // running from being cached.
    m_statsDirty = true;
    ++m_statsEpoch;
}

QString ArchiveStore::newCvfName()
{
    return ChatStore::newId() + QStringLiteral(".cvf");
}

QCoro::Task<QString> ArchiveStore::fileSha(QString path)
{
    auto hashing = [path] { return QString::fromLatin1(sha256File(path).toHex()); };
    co_return co_await platform::runInWorker(std::move(hashing));
}

QCoro::Task<QString> ArchiveStore::root()
{
    // Needs only the root, not the keys, so it doesn't go through isActive().
    if (!m_root)
        throw platform::StateError(QStringLiteral("ArchiveStore not initialized"));
    auto making = [root = *m_root] {
        platform::makeFolderDurably(root);
        return root;
    };
    co_return co_await platform::runInWorker(std::move(making));
}

QCoro::Task<QString> ArchiveStore::resolveCvf(QString peer, QString name)
{
    if (!m_root)
        throw platform::StateError(QStringLiteral("ArchiveStore not initialized"));
    // Here a bad address or file name reaches the caller as an ArgumentError, unlike in
    // appendMessages(), which logs it.
    const QString folder = peerFolderName(peer);
    if (!isPlainFileName(name))
        throw platform::ArgumentError(QStringLiteral("Archive file name is not a plain file name"));
    auto resolving = [dir = join(*m_root, folder), name]() -> QCoro::Task<QString> {
        auto making = [dir, name] {
            // The folder is created so that the caller can write to the returned path; the file
            // itself need not exist. Running in the peer's turn keeps this from overlapping with a
            // deletion of the same folder.
            platform::makeFolderDurably(dir);
            return join(dir, name);
        };
        co_return co_await platform::runInWorker(std::move(making));
    };
    co_return co_await peerQueue(folder).run(std::move(resolving));
}

// --- ledger changes -------------------------------------------------------------------

QCoro::Task<bool> ArchiveStore::appendMessage(QString peer, ChatMessage message)
{
    // g++ 12 cannot hold a braced list inside a co_await expression.
    QList<ChatMessage> one;
    one.append(std::move(message));
    co_return co_await appendMessages(std::move(peer), std::move(one));
}

QCoro::Task<bool> ArchiveStore::appendMessages(QString peer, QList<ChatMessage> messages, bool dedupe)
{
    // The result tells whether the mirror is still in order: false means a write failed and the
    // ledger may lack these messages. An inactive archive has nothing to fall behind, so it
    // answers true.
    if (!isActive())
        co_return true;
    try {
        co_await appendInTurn(peerFolderName(peer), std::move(messages), dedupe);
        co_return true;
    } catch (const platform::ArgumentError &) {
        // A chat that is not an address is never mirrored: nothing to mend.
        logFailure(QStringLiteral("append"), std::current_exception());
        co_return true;
    } catch (...) {
        logFailure(QStringLiteral("append"), std::current_exception());
        co_return false;
    }
}

// Unlike the public methods this one lets failures through, which migrate() needs in order to stop
// before it deletes the old folder.
QCoro::Task<void> ArchiveStore::appendInTurn(QString folder, QList<ChatMessage> messages, bool dedupe)
{
    auto appending = [this, folder, messages, dedupe]() -> QCoro::Task<void> {
        // A wipe may have come first while this waited its turn.
        if (!isActive())
            co_return;
        // Root and keys are copied into the job because wipeAll() may reset m_keys while the
        // worker is still running.
        auto writing = [root = *m_root, folder, messages, dedupe, keys = *m_keys] {
            return appendNow(root, folder, messages, dedupe, keys);
        };
        Appended appended;
        try {
            appended = co_await platform::runInWorker(std::move(writing));
        } catch (...) {
            // A failed append may have left some lines on disk, so the figures can't be adjusted
            // and must be counted again.
            markStatsDirty();
            throw;
        }
        if (!appended.wrote)
            co_return;
        // Raised even when no figures are cached, so that a scan overlapping this write doesn't
        // store its result.
        ++m_statsEpoch;
        // A wipe that came meanwhile set the figures to nothing; they stay so.
        if (!m_stats || m_statsDirty || !isActive())
            co_return;
        // With 10 and 40 as the cached smallest and largest sizes, a new file of 5 bytes raises
        // the file count by one and moves only the minimum, to 5.
        for (qint64 size : std::as_const(appended.fileSizes)) {
            ++m_stats->files;
            m_stats->minFileSize = m_stats->minFileSize ? std::min(*m_stats->minFileSize, size) : size;
            m_stats->maxFileSize = m_stats->maxFileSize ? std::max(*m_stats->maxFileSize, size) : size;
        }
        if (appended.ledgerWasNew)
            ++m_stats->chats;
        m_stats->messages += appended.lines;
    };
    co_await peerQueue(folder).run(std::move(appending));
}

QCoro::Task<void> ArchiveStore::removeMessages(QString peer, QList<ChatMessage> messages)
{
    if (!isActive())
        co_return;
    markStatsDirty();
    try {
        const QString folder = peerFolderName(peer);
        auto removing = [this, folder, messages]() -> QCoro::Task<void> {
            // Checked again because a wipe may have run while this job waited for its turn.
            if (!isActive())
                co_return;
            auto writing = [root = *m_root, folder, messages] { removeNow(root, folder, messages); };
            co_await platform::runInWorker(std::move(writing));
        };
        co_await peerQueue(folder).run(std::move(removing));
    } catch (...) {
        logFailure(QStringLiteral("remove"), std::current_exception());
    }
}

QCoro::Task<void> ArchiveStore::deletePeer(QString peer)
{
    if (!isActive())
        co_return;
    markStatsDirty();
    try {
        const QString folder = peerFolderName(peer);
        auto deleting = [this, folder]() -> QCoro::Task<void> {
            if (!isActive())
                co_return;
            auto removing = [root = *m_root, folder] {
                const QString dir = join(root, folder);
                if (!QFileInfo::exists(dir))
                    return;
                removeFolder(dir);
                // The deleted folder's entry lives in the root, so it is the root that is synced.
                platform::syncFolder(root);
            };
            co_await platform::runInWorker(std::move(removing));
        };
        co_await peerQueue(folder).run(std::move(deleting));
    } catch (...) {
        logFailure(QStringLiteral("deletePeer"), std::current_exception());
    }
}

// --- statistics -----------------------------------------------------------------------

QCoro::Task<ArchiveStats> ArchiveStore::stats()
{
    if (m_stats && !m_statsDirty)
        co_return *m_stats;
    // Example: the scan starts at epoch 4 and an append raises it to 5. This caller still gets the
    // scanned figures, but they aren't cached and the next call scans again.
    const quint64 epoch = m_statsEpoch;
    auto scanning = [root = m_root] { return root ? scanStats(*root) : ArchiveStats::empty; };
    const ArchiveStats scanned = co_await platform::runInWorker(std::move(scanning));
    // A change while the scan ran may or may not be in it: keep it uncached.
    if (epoch == m_statsEpoch) {
        m_stats = scanned;
        m_statsDirty = false;
    }
    co_return scanned;
}

// --- metadata -------------------------------------------------------------------------

void ArchiveStore::scheduleMetaWrite()
{
    if (!isActive())
        return;
    // Each change restarts the delay: changes at 0, 500 and 1500 ms lead to a single write at 3500
    // ms.
    if (m_metaTimer)
        m_metaTimer->cancel();
    m_metaTimer = platform::Clock::instance().start(kMetaDelay, [this] {
        platform::spawn(writeMeta(), QStringLiteral("[ArchiveStore] meta write"));
    });
}

QCoro::Task<void> ArchiveStore::writeMeta()
{
    if (!isActive())
        co_return;
    auto writing = [this]() -> QCoro::Task<void> {
        if (!isActive())
            co_return;
        try {
            // Copied before the first co_await, since a wipe may reset m_keys during any of them.
            // wipeAll() then waits for this queue's turn and deletes whatever was still written.
            const IdentityKeys keys = *m_keys;
            const QString root = *m_root;
            const QString own = keys.address();

            const QList<Contact> contacts = co_await SecureStore::instance().loadContacts();
            // The own address comes first so that the user's own avatar is saved along with those
            // of the contacts. An address without an avatar gets no entry.
            QStringList addresses{own};
            Json contactList = Json::array();
            for (const Contact &contact : contacts) {
                addresses.append(contact.address);
                contactList.push_back(contact.toJson());
            }
            Json avatars = Json::object();
            for (const QString &address : std::as_const(addresses)) {
                if (auto bytes = co_await SecureStore::instance().contactAvatar(address))
                    avatars[platform::toStd(address)] = platform::toStd(QString::fromLatin1(platform::encodeBase64(*bytes)));
            }
            Json payload = Json::object();
            payload["version"] = 1;
            payload["settings"] = AppFlags::backupSettings();
            payload["contacts"] = std::move(contactList);
            payload["avatars"] = std::move(avatars);

            // The payload is sealed to the own address, so the metadata file is readable only with
            // the user's own keys.
            const QString armored =
                co_await encryptEnvelope(QString::fromUtf8(platform::jsonBytes(payload)), own, keys);
            auto storing = [root, bytes = armored.toUtf8()] {
                platform::makeFolderDurably(root);
                platform::replaceFileDurably(join(root, kMetaName), bytes);
            };
            co_await platform::runInWorker(std::move(storing));
        } catch (...) {
            // Failures end here, so migrate() counts as finished even when its closing metadata
            // write fails.
            logFailure(QStringLiteral("meta write"), std::current_exception());
        }
    };
    co_await m_metaQueue->run(std::move(writing));
}

// --- lifecycle ------------------------------------------------------------------------

QCoro::Task<void> ArchiveStore::init(IdentityKeys keys)
{
    m_keys = std::move(keys);
    // init() may run again with new keys; connecting twice would schedule the write twice for each
    // change.
    if (!m_listenersInstalled) {
        m_listenersInstalled = true;
        auto schedule = [this] { scheduleMetaWrite(); };
        QObject::connect(&SecureStore::instance().contactsRevision(), &platform::Revision::changed, m_context.get(),
                         schedule);
        QObject::connect(&AppFlags::profileRevision(), &platform::Revision::changed, m_context.get(), schedule);
        QObject::connect(&AppFlags::flagsRevision(), &platform::Revision::changed, m_context.get(), schedule);
    }
    try {
        if (!m_root)
            m_root = supportPath(kRootName);
        if (!m_swept) {
            // Set before the wait, so a second init() arriving during the sweep doesn't start
            // another one.
            m_swept = true;
            auto sweeping = [root = *m_root] {
                if (QFileInfo(root).isDir())
                    removePartialFilesNow(root);
                BackupStore::removeStaleWorkNow();
            };
            co_await platform::runInWorker(std::move(sweeping));
        }
        if (!m_migrating && !AppFlags::archiveMigrated()) {
            m_migrating = true;
            // Clears the mark on failure too, so a later init() can try again. A throw from
            // migrate() also skips setArchiveMigrated(), which leaves the migration due.
            auto done = qScopeGuard([this] { m_migrating = false; });
            co_await migrate();
            AppFlags::setArchiveMigrated();
        }
        // A kill or a full disk may have left a stored message out of its
        // ledger, or a summary behind its chat.
        if (isActive())
            co_await ChatStore::instance().reconcile();
    } catch (...) {
        logFailure(QStringLiteral("init"), std::current_exception());
    }
}

QCoro::Task<void> ArchiveStore::migrate()
{
    // The chat store's queue is taken and released before any archive queue,
    // so the two never wait on each other.
    const Json all = co_await ChatStore::instance().exportAll();
    const QString legacy = supportPath(kLegacyName);
    for (auto it = all.begin(); it != all.end(); ++it) {
        QList<ChatMessage> messages;
        for (const Json &json : it.value())
            messages.append(ChatMessage::fromJson(json));
        QString folder;
        try {
            folder = peerFolderName(platform::fromStd(it.key()));
        } catch (const platform::ArgumentError &) {
            // Nothing of a chat that is not an address is mirrored; it must
            // not hold the move up for ever.
            logFailure(QStringLiteral("append"), std::current_exception());
            continue;
        }
        if (!isActive())
            co_return;
        auto copying = [this, folder, messages, legacy]() -> QCoro::Task<void> {
            if (!isActive())
                co_return;
            auto copy = [dir = join(*m_root, folder), messages, legacy] {
                for (const ChatMessage &message : messages) {
                    if (!message.cvfName || !isPlainFileName(*message.cvfName))
                        continue;
                    const QString from = join(legacy, *message.cvfName);
                    const QString to = join(dir, *message.cvfName);
                    // A file already copied by an interrupted earlier run is kept and not copied
                    // again.
                    if (QFileInfo(from).isFile() && !QFileInfo::exists(to)) {
                        platform::makeFolderDurably(dir);
                        platform::copyFileDurably(from, to);
                    }
                }
            };
            co_await platform::runInWorker(std::move(copy));
        };
        co_await peerQueue(folder).run(std::move(copying));
        // Files are copied before the lines that name them, so the append finds them and can count
        // their sizes. Deduplication lets a repeated migration pass over lines written the first
        // time.
        co_await appendInTurn(folder, messages, true);
    }
    // Comes last: an exception in any copy or append leaves the old folder in place for the next
    // attempt.
    auto removing = [legacy] { removeFolder(legacy); };
    co_await platform::runInWorker(std::move(removing));
    co_await writeMeta();
}

QCoro::Task<void> ArchiveStore::wipeAll()
{
    if (m_metaTimer)
        m_metaTimer->cancel();
    // Dropped before the first co_await, so that jobs still waiting in a queue see an inactive
    // archive when their turn comes.
    m_keys.reset();
    // Empty figures marked as current let stats() answer zero at once instead of scanning folders
    // that are being deleted.
    m_stats = ArchiveStats::empty;
    m_statsDirty = false;
    ++m_statsEpoch;
    try {
        // Whatever is under way finishes before anything is deleted; what
        // waits behind it finds the archive inactive and writes nothing.
        std::vector<platform::SerialQueue::Turn> turns;
        // The shared pointers are copied because m_peerQueues may gain entries while the loop
        // below waits for turns.
        std::vector<std::shared_ptr<platform::SerialQueue>> queues{m_metaQueue};
        for (const auto &[folder, queue] : m_peerQueues)
            queues.push_back(queue);
        // The turns are held until the end of the try block, after the deletion. No archive job
        // asks for a second archive queue while holding one, so collecting them one by one can't
        // block on such a job.
        for (const auto &queue : queues)
            turns.push_back(co_await queue->acquire());
        // Falls back to the standard location when init() never set a root, so a wipe also clears
        // folders from an earlier run.
        auto removing = [root = m_root.value_or(supportPath(kRootName)), legacy = supportPath(kLegacyName)] {
            // Each folder has its own try block, so failing to delete one doesn't keep the other.
            try {
                removeFolder(root);
            } catch (...) {
            }
            try {
                removeFolder(legacy);
            } catch (...) {
            }
        };
        co_await platform::runInWorker(std::move(removing));
    } catch (...) {
    }
}

} // namespace corvane
