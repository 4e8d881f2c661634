#pragma once

#include "app/models/chat_message.h"
#include "platform/core/json.h"
#include "platform/core/observable.h"
#include "platform/core/serial_queue.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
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
    // Stores the message at the end of the chat, mirrors it, then updates
    // the summary and memo in the index (loaded after the mirror, or the one
    // the caller loaded) and saves it.
    QCoro::Task<void> append(QString peer, ChatMessage message);
    QCoro::Task<void> append(QString peer, ChatMessage message, Index index);
    QCoro::Task<void> updateIndexAfterAppend(QString peer, ChatMessage message, Index index);
    // The earlier intake of the digest, while the memo knows it and its
    // message still exists.
    QCoro::Task<std::optional<ChatIntakeResult>> existingIntakeOf(const Index &index, QString digest);
    // Stores the message unless its digest was taken in before.
    QCoro::Task<ChatIntakeResult> addIncomingMessage(QString peer, ChatMessage message);
    // Step one of append: the list item with the message at its end.
    QCoro::Task<void> appendToList(QString peer, const ChatMessage &message);

    std::unique_ptr<platform::Revision> m_revision;
    platform::SerialQueue m_queue;

    // The text of the message list last read or written, so an append to
    // the same unchanged list splices its element in without parsing the
    // whole list again.
    struct ListText {
        QString peer;
        QString text;
    };
    std::optional<ListText> m_lastList;
};

} // namespace corvane
