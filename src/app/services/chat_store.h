#pragma once

#include "app/models/chat_message.h"
#include "platform/core/json.h"
#include "platform/core/observable.h"
#include "platform/core/serial_queue.h"

#include <QDateTime>
#include <QList>
#include <QPromise>
#include <QSet>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

class ChatArchive;

namespace chat_store_internal {
struct Index;
}

// Where an incoming item went.
struct ChatIntakeResult {
    QString peer;      // the chat it is filed under
    QString messageId; // for a repeat, the message stored the first time
    bool isNew = false; // false: recognised as stored before, nothing written

    friend bool operator==(const ChatIntakeResult &, const ChatIntakeResult &) = default;
};

// The chat history, in the process's keychain: one item for the chat index
// (a summary per chat and the memo of recently stored digests) and one item
// per chat with its message list. Every change that adds, edits or deletes
// messages is mirrored into the ciphertext archive and counted for the next
// backup.
//
// Operations run one at a time in call order, so overlapping callers never
// lose each other's changes. Keychain failures and damaged items reach the
// caller; an operation that fails between two writes leaves the earlier
// writes in place.
class ChatStore {
public:
    static const QString kIndexKey;       // chat_index_v1
    static const QString kMessagesPrefix; // chat_msgs_v1_ + peer

    // Restored chats for importMerge, in the order to merge them.
    using PeerMessages = std::vector<std::pair<QString, QList<ChatMessage>>>;

    static ChatStore &instance();
    // Drops the process's instance; for tests, between cases.
    static void resetInstance();
    // Where changes are mirrored; nullptr restores ArchiveStore::instance().
    // The caller keeps ownership.
    static void setArchive(ChatArchive *archive);

    ChatStore(const ChatStore &) = delete;
    ChatStore &operator=(const ChatStore &) = delete;
    ~ChatStore();

    // Raised after every index write and every hand-off mark that changed a
    // message. Never lowered.
    platform::Revision &revision() { return *m_revision; }

    // "<ms since epoch>-<random below 2^31-1>", the random part drawn first.
    static QString newId();
    // Lower-case hex SHA-256 of the armor's UTF-8 with all white space
    // removed, so re-wrapped copies of one envelope match.
    static QString armorSha(const QString &armored);

    // The notes chat (own address) first, then the others, newest first.
    QCoro::Task<QList<ChatSummary>> chats(QString ownAddress);
    QCoro::Task<QList<ChatMessage>> messages(QString peer);
    QCoro::Task<void> ensureChat(QString peer);
    QCoro::Task<bool> hasAnyMessages();
    QCoro::Task<ChatMessage> addOutgoing(QString armored, QString peer, QString text, bool delivered = false,
                                         bool handedOff = false, std::optional<QString> meta = std::nullopt);
    QCoro::Task<ChatMessage> addOutgoingFile(QString fileName, qint64 fileSize, QString peer, QString digest,
                                             QString cvfName, std::optional<QString> note = std::nullopt);
    // An item taken in from outside, stored once: an envelope is
    // recognised again by armorSha, a file by its digest, for as long as the
    // digest is in the memo and its message exists. The repeat check and the
    // append are one operation, so overlapping intakes never lose one.
    // `outgoing` is set exactly when the sender is the own address.
    QCoro::Task<ChatIntakeResult> addIncoming(QString armored, std::optional<QString> meta, QString ownAddress,
                                              QString peer, QString senderAddress, QDateTime sentAt, QString text);
    QCoro::Task<ChatIntakeResult> addIncomingFile(QString fileName, qint64 fileSize, std::optional<QString> note,
                                                  QString ownAddress, QString peer, QString senderAddress,
                                                  QDateTime sentAt, QString digest, QString cvfName);
    QCoro::Task<void> editOutgoing(QString armored, QString id, QString peer, QString text);
    QCoro::Task<void> markHandedOff(QString peer, QString id, bool delivered = false);
    // The unread count before the call; 0 when nothing changed.
    QCoro::Task<int> markRead(QString peer);
    QCoro::Task<void> deleteMessages(QString peer, QSet<QString> ids);
    QCoro::Task<void> deleteMessage(QString peer, QString id);
    QCoro::Task<void> deleteChat(QString peer);
    QCoro::Task<void> clearHistory(QString peer);
    // The number of restored messages added.
    QCoro::Task<int> importMerge(PeerMessages restored);
    // Every chat with messages, in index order: a JSON object mapping the
    // peer to its messages' JSON objects. Writes nothing.
    QCoro::Task<platform::Json> exportAll();

    // Brings the archive and the index in line with the stored lists after a
    // kill or a failed write: a stored message whose digest its chat's
    // ledger lacks is appended once (never a line twice), and a summary that
    // does not show its chat's last message is rewritten. Run at start; a
    // chat that fails is logged and the others go on.
    QCoro::Task<void> reconcile();

    // Runs fn when every operation started before has finished, and keeps
    // the next ones waiting until it ends: for work that changes the
    // store's items from outside (the profile wipe). Afterwards the store
    // trusts nothing it remembered of the items.
    QCoro::Task<void> exclusive(std::function<QCoro::Task<void>()> fn);

private:
    ChatStore();

    using Index = chat_store_internal::Index;

    ChatArchive &archive();

    // The steps below never take the queue; public operations hold it.
    QCoro::Task<Index> loadIndex();
    QCoro::Task<void> saveIndex(const Index &index);
    QCoro::Task<QList<ChatMessage>> loadMessages(QString peer);
    QCoro::Task<void> saveMessages(QString peer, const QList<ChatMessage> &messages);
    QCoro::Task<void> removeMessagesItem(QString peer);
    // Messages to append to one chat, and what stopped them.
    struct Appending {
        QString peer;
        QList<ChatMessage> messages;
        std::exception_ptr error; // set when they are not stored
    };
    // Stores the message at the end of the chat, mirrors it, then updates
    // the summary and memo in the index the caller loaded and saves it.
    // Fails only while nothing is stored.
    QCoro::Task<void> append(QString peer, ChatMessage message, Index index);
    // The same for several chats at once: each chat's list written once, the
    // ledgers appended side by side, the index written once. A chat whose
    // list cannot be written gets its error and nothing of it is stored.
    QCoro::Task<void> appendAll(std::shared_ptr<std::vector<Appending>> groups, Index index);
    // An outgoing message, stored with every other one added meanwhile.
    QCoro::Task<ChatMessage> addBatched(QString peer, ChatMessage message);
    struct PendingAdd;
    using PendingBatch = std::vector<std::shared_ptr<PendingAdd>>;
    QCoro::Task<void> appendPending(std::shared_ptr<PendingBatch> batch);
    // The queue's run for every operation but a batch of sends: it closes
    // the open batch, so no send made after this call is stored before it.
    template <typename Fn>
    auto inTurn(Fn fn)
    {
        m_openBatch.reset();
        return m_queue.run(std::move(fn));
    }
    // Appends the messages to the ledger, or the whole chat deduplicated
    // while an earlier append to the chat's ledger has failed.
    QCoro::Task<void> mirror(QString peer, QList<ChatMessage> messages);
    QCoro::Task<void> reconcilePeer(QString peer);
    // Awaits the task; a failure is logged, not thrown.
    static QCoro::Task<void> keepGoing(QString step, QCoro::Task<void> task);
    // Counts one change for the next backup; a count that cannot be written
    // is logged and added to the next one.
    static void countChange(qint64 changes = 1);
    // The earlier intake of the digest, while the memo knows it and its
    // message still exists.
    QCoro::Task<std::optional<ChatIntakeResult>> existingIntakeOf(const Index &index, QString digest);
    // Stores the message unless its digest was taken in before.
    QCoro::Task<ChatIntakeResult> addIncomingMessage(QString peer, ChatMessage message);
    // Step one of append: the list item with the messages at its end.
    QCoro::Task<void> appendToList(QString peer, QList<ChatMessage> added);

    std::unique_ptr<platform::Revision> m_revision;
    platform::SerialQueue m_queue;

    // The texts of the message lists last read or written, so an append to
    // an unchanged list splices its elements in without parsing the whole
    // list again. A few long chats' worth, the least recently used dropped.
    class ListTexts {
    public:
        const QString *find(const QString &peer);
        void remember(const QString &peer, const QString &text);
        void forget(const QString &peer);
        void clear();

    private:
        static constexpr qsizetype kMaxChars = qsizetype(16) << 20;
        struct Entry {
            QString text;
            quint64 used = 0;
        };
        std::map<QString, Entry> m_texts;
        qsizetype m_chars = 0;
        quint64 m_uses = 0;
    };
    ListTexts m_listTexts;
    // Chats whose last ledger append failed.
    QSet<QString> m_unmirrored;

    struct PendingAdd {
        QString peer;
        ChatMessage message;
        QPromise<void> done;
        std::exception_ptr error;
    };
    // The sends waiting for the batch whose turn is taken and not yet begun.
    std::shared_ptr<PendingBatch> m_openBatch;
};

} // namespace corvane
