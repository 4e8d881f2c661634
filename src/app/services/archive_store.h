#pragma once

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/models/contact.h"
#include "platform/core/json.h"
#include "platform/core/errors.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class SerialQueue;
class Timer;
} // namespace platform

namespace corvane::zip_read {
class ZipReader;
struct RestoreEntry;
} // namespace corvane::zip_read

namespace corvane {

// What the chat store mirrors into the archive. Each call has finished its
// change on disk when it completes and never fails towards the caller; an
// append answers false when its lines did not reach the disk, so the chat
// store can mend the ledger later (a dedupe append of the whole chat).
class ChatArchive {
public:
    virtual ~ChatArchive() = default;
    virtual QCoro::Task<bool> appendMessage(QString peer, ChatMessage message) = 0;
    virtual QCoro::Task<bool> appendMessages(QString peer, QList<ChatMessage> messages, bool dedupe = false) = 0;
    // Removes exactly one ledger line per message and only these messages'
    // files.
    virtual QCoro::Task<void> removeMessages(QString peer, QList<ChatMessage> messages) = 0;
    virtual QCoro::Task<void> deletePeer(QString peer) = 0;
};

// The data screen's archive figures.
struct ArchiveStats {
    qint64 chats = 0;    // peer folders holding a ledger line or a .cvf file
    qint64 messages = 0; // ledger lines over all peers
    qint64 files = 0;    // .cvf files over all peers
    std::optional<qint64> minFileSize;
    std::optional<qint64> maxFileSize;

    static const ArchiveStats empty;
    friend bool operator==(const ArchiveStats &, const ArchiveStats &) = default;
};

// An archive whose metadata file the current identity cannot open: it was
// written by another identity.
class ArchiveWrongProfileException : public platform::Exception {
public:
    ArchiveWrongProfileException() : platform::Exception(QString()) {}
};

// What an archive zip holds, as the backup import applies it.
struct ArchiveZipData {
    // The metadata's settings object; absent without metadata or settings.
    std::optional<platform::Json> settings;
    QList<Contact> contacts;
    // Address (lower case) -> image bytes.
    std::map<QString, QByteArray> avatars;
    // The messages rebuilt from each peer's ledger, peers in the zip's order;
    // a peer is listed only when at least one line gave a message.
    std::vector<std::pair<QString, QList<ChatMessage>>> messagesByPeer;
};

// What a zip read accepts before it restores anything. A zip is outside
// input: a few kilobytes can claim, or inflate to, gigabytes. Breaking a
// limit is a FormatException naming it.
struct ArchiveZipLimits {
    qint64 maxEntries = 1'000'000;
    qint64 maxNameBytes = 1024;
    qint64 maxMetaBytes = qint64(64) << 20;
    qint64 maxLedgerBytes = qint64(256) << 20;
    qint64 maxAllLedgerBytes = qint64(512) << 20;
};

// The on-disk mirror of every chat, ciphertext only: under `archive` in the
// application-support folder, a sealed metadata file (settings, contacts,
// avatars) and one folder per peer with the ledger `messages.ndjson` and the
// chat's .cvf files. Inactive (every write a no-op) until init hands it the
// identity keys.
//
// A peer becomes a folder only when it is an address; its lower-case form
// names the folder. A file name joins a peer folder only when it is already
// one safe path segment. Operations on one peer run one at a time, as do
// metadata writes; file work runs in a worker. Appends are on disk
// (fdatasync) when they complete; rewrites go through a synced sibling file
// renamed over the old one.
class ArchiveStore : public ChatArchive {
public:
    static const QString kLedgerName; // messages.ndjson
    static const QString kMetaName;   // meta.cv1e

    static ArchiveStore &instance();
    // Drops the process's instance; for tests, between cases.
    static void resetInstance();

    ArchiveStore(const ArchiveStore &) = delete;
    ArchiveStore &operator=(const ArchiveStore &) = delete;
    ~ArchiveStore() override;

    // Attaches the keys, subscribes the metadata rewrite (once), sets the
    // root, runs the one-time move of earlier versions' history, then has
    // the chat store reconcile the ledgers with the stored chats. Never
    // fails towards the caller.
    QCoro::Task<void> init(IdentityKeys keys);
    bool isActive() const;

    // The root folder, created when missing. StateError "ArchiveStore not
    // initialized" before init.
    QCoro::Task<QString> root();
    // The path of file `name` in the peer's folder (created). ArgumentError
    // for a peer that is not an address or a name that is not one safe path
    // segment; StateError before init.
    QCoro::Task<QString> resolveCvf(QString peer, QString name);
    // A fresh container name: a new message id and ".cvf".
    static QString newCvfName();
    // The lower-case hex SHA-256 of a file's content, read in a worker.
    static QCoro::Task<QString> fileSha(QString path);

    QCoro::Task<bool> appendMessage(QString peer, ChatMessage message) override;
    // With dedupe, messages whose digest already stands in the ledger are
    // left out. True also for an inactive archive, which has nothing to keep.
    QCoro::Task<bool> appendMessages(QString peer, QList<ChatMessage> messages, bool dedupe = false) override;
    QCoro::Task<void> removeMessages(QString peer, QList<ChatMessage> messages) override;
    QCoro::Task<void> deletePeer(QString peer) override;

    // Cached; a folder scan when no valid cache exists. Scan failures reach
    // the caller.
    QCoro::Task<ArchiveStats> stats();

    // Rewrites meta.cv1e now; never fails towards the caller.
    QCoro::Task<void> writeMeta();
    // (Re)starts the 2-second timer after which writeMeta runs.
    void scheduleMetaWrite();

    // Forgets the keys, waits until nothing under way writes any more, then
    // deletes the archive and the legacy folder. Never fails.
    QCoro::Task<void> wipeAll();

    // Packs every file under the root (metadata rewritten first) into a zip
    // at `file`: names relative to the root, mode 0644, Deflate. Files are
    // streamed from disk; the zip grows beside `file` and replaces it when
    // whole and synced. Failures reach the caller.
    QCoro::Task<void> exportZip(QString file);
    // Reads an archive zip (from disk, never whole into memory) and restores
    // into the archive the .cvf files it lacks; existing files are never
    // overwritten and a restored file appears only when whole and synced.
    // ArchiveWrongProfileException when the metadata is another identity's;
    // FormatException for a damaged zip or one that breaks a limit, before
    // anything is restored.
    QCoro::Task<ArchiveZipData> readZip(QString file);

    static const ArchiveZipLimits &zipLimits();
    // Tests lower the limits; nullopt restores the defaults.
    static void setZipLimits(std::optional<ArchiveZipLimits> limits);

private:
    ArchiveStore();

    // Deletes what restores killed part-way left in the peer folders; answers
    // how many files went. Blocking; run at start, before any restore.
    static int removePartialFilesNow(const QString &root);
    platform::SerialQueue &peerQueue(const QString &folder);
    QCoro::Task<void> appendInTurn(QString folder, QList<ChatMessage> messages, bool dedupe);
    QCoro::Task<void> migrate();
    void markStatsDirty();
    // The parts of readZip that take the peers' turns: restoring the files
    // the ledgers name (answers the paths written), and removing again those
    // that no message shows.
    QCoro::Task<QSet<QString>> restoreZipFiles(QString rootPath, std::shared_ptr<zip_read::ZipReader> reader,
                                               QList<zip_read::RestoreEntry> restores);
    QCoro::Task<void> removeZipJunk(QSet<QString> junk);

    // A QObject for the revision subscriptions, so they end with the store.
    std::unique_ptr<QObject> m_context;
    std::optional<QString> m_root;
    std::optional<IdentityKeys> m_keys;
    std::unique_ptr<platform::Timer> m_metaTimer;
    bool m_listenersInstalled = false;
    bool m_migrating = false;
    bool m_swept = false;
    std::optional<ArchiveStats> m_stats;
    bool m_statsDirty = true;
    // Moves on every change that touches the figures, so a scan that
    // overlapped one does not cache stale figures.
    quint64 m_statsEpoch = 0;
    std::map<QString, std::shared_ptr<platform::SerialQueue>> m_peerQueues;
    std::shared_ptr<platform::SerialQueue> m_metaQueue;
};

} // namespace corvane
