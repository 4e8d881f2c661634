/*
 * Keeps chats in the keychain: an index item with summaries and a memo of message digests, and one
 * item per peer holding its messages as a JSON array. Operations take turns on a queue, so one's
 * load, change and write is not mixed with another's; the private helpers expect to be called
 * within such a turn. A new message goes into the list, then the archive, then the index, and
 * reconcile mends what a stop in between left behind. Overlapping outgoing messages share a batch,
 * and cached list texts let an append avoid parsing the chat.
 */
#include "app/services/chat_store.h"

#include "app/crypto/primitives.h"
#include "app/crypto/text_rules.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store_internal.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/core/worker.h"
#include "platform/storage/keychain.h"

#include <QScopeGuard>

#include <algorithm>

namespace corvane {

// Both strings name items already stored, so with another value the existing chats would look
// empty.
const QString ChatStore::kIndexKey = QStringLiteral("chat_index_v1");
const QString ChatStore::kMessagesPrefix = QStringLiteral("chat_msgs_v1_");

// --- the index ------------------------------------------------------------------------

namespace chat_store_internal {

// Holds one entry per digest, newest last; a known digest moves to the end with its new peer.
// Beyond kMaxArmors the oldest fall off the front, so the memo can lack a message that its chat
// still holds.
void Index::rememberArmor(const QString &digest, const QString &peer)
{
    forgetArmor(digest);
    armors.append({digest, peer});
    if (armors.size() > kMaxArmors)
        armors.remove(0, armors.size() - kMaxArmors);
}

void Index::forgetArmor(const QString &digest)
{
    armors.removeIf([&](const auto &pair) { return pair.first == digest; });
}

// For when a chat's whole history goes: its messages are then taken in as new if they arrive
// again.
void Index::forgetArmorsOf(const QString &peer)
{
    armors.removeIf([&](const auto &pair) { return pair.second == peer; });
}

std::optional<QString> Index::armorPeer(const QString &digest) const
{
    for (const auto &[known, peer] : armors) {
        if (known == digest)
            return peer;
    }
    return std::nullopt;
}

// Removes all summaries of the peer and answers the unread count of the last one, or 0 when there
// was none. Callers that keep the chat append a new summary afterwards, which moves it to the end
// of the list; that place decides between chats of equal time in ChatStore::chats.
int Index::takeSummariesOf(const QString &peer)
{
    int unread = 0;
    for (const ChatSummary &summary : std::as_const(chats)) {
        if (summary.peer == peer)
            unread = summary.unreadCount;
    }
    chats.removeIf([&](const ChatSummary &summary) { return summary.peer == peer; });
    return unread;
}

// The memo is written as pairs in list order, because an entry's place is its age and
// rememberArmor drops from the front.
platform::Json Index::toJson() const
{
    using platform::Json;
    Json json = Json::object();
    json["chats"] = Json::array();
    for (const ChatSummary &summary : chats)
        json["chats"].push_back(summary.toJson());
    json["armors"] = Json::array();
    for (const auto &[digest, peer] : armors)
        json["armors"].push_back(Json::array({platform::toStd(digest), platform::toStd(peer)}));
    return json;
}

// A missing or null list counts as empty, but one of the wrong type throws. A damaged index is
// thus not taken for an empty one and then written over.
Index Index::fromJson(const platform::Json &json)
{
    if (!json.is_object())
        throw platform::FormatException(QStringLiteral("Chat index must be an object"));
    auto listOf = [&](const char *key) -> const platform::Json * {
        auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return nullptr;
        if (!it->is_array())
            throw platform::FormatException(QStringLiteral("Chat index %1 must be an array").arg(QLatin1String(key)));
        return &*it;
    };
    Index index;
    if (const platform::Json *chats = listOf("chats")) {
        for (const auto &element : *chats)
            index.chats.append(ChatSummary::fromJson(element));
    }
    if (const platform::Json *armors = listOf("armors")) {
        for (const auto &element : *armors) {
            // Elements after the first two are let through and ignored.
            if (!element.is_array() || element.size() < 2 || !element[0].is_string() || !element[1].is_string())
                throw platform::FormatException(QStringLiteral("Chat index armors must hold pairs of strings"));
            index.armors.append({platform::fromStd(element[0].get<std::string>()),
                                 platform::fromStd(element[1].get<std::string>())});
        }
    }
    return index;
}

} // namespace chat_store_internal

// --- helpers --------------------------------------------------------------------------

namespace {

using chat_store_internal::Index;

// Longer lists are parsed and encoded in a worker, so the window never waits
// for a long chat.
constexpr qsizetype kWorkerTextChars = 64 * 1024;
// Saving goes by the number of messages, since the length of the text is known only after
// encoding.
constexpr qsizetype kWorkerMessages = 100;

std::unique_ptr<ChatStore> &slot()
{
    static std::unique_ptr<ChatStore> store;
    return store;
}

// Not owned: whoever sets it must keep it alive until it is replaced. Null stands for the
// ArchiveStore instance.
ChatArchive *g_archive = nullptr;

platform::Keychain &keychain()
{
    return platform::Keychain::instance();
}

QString messagesKey(const QString &peer)
{
    return ChatStore::kMessagesPrefix + peer;
}

QString malformed(const QString &key)
{
    return QStringLiteral("Keychain item \"%1\" is malformed").arg(key);
}

// Record errors name the item; a time out of range stays a RangeError.
template <typename Fn>
auto naming(const QString &key, Fn read)
{
    try {
        return read();
    } catch (const platform::FormatException &e) {
        throw platform::FormatException(malformed(key) + QStringLiteral(": ") + e.message());
    }
}

// Reads all or nothing: one bad element fails the whole list, so no caller can write back a
// shortened one. It may run in a worker and so must not touch the store's members.
QList<ChatMessage> parseMessageList(const QString &key, const QString &text)
{
    const platform::Json json = platform::parseJson(text.toUtf8(), malformed(key));
    if (!json.is_array())
        throw platform::FormatException(malformed(key) + QStringLiteral(": not a JSON array"));
    return naming(key, [&] {
        QList<ChatMessage> messages;
        messages.reserve(qsizetype(json.size()));
        for (const auto &element : json)
            messages.append(ChatMessage::fromJson(element));
        return messages;
    });
}

// Gives a message the same form it has inside listText, so appendToList can join such texts with
// commas and splice them into a stored array.
QString elementText(const ChatMessage &message)
{
    return QString::fromUtf8(platform::jsonBytes(message.toJson()));
}

QString listText(const QList<ChatMessage> &messages)
{
    platform::Json json = platform::Json::array();
    for (const ChatMessage &message : messages)
        json.push_back(message.toJson());
    return QString::fromUtf8(platform::jsonBytes(json));
}

bool isJsonSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// `array` is the text of a JSON array that parsed; the same array with
// `element` as its new last element.
QString spliced(const QString &array, const QString &element)
{
    // With 9 added to "[7, 8]", close is 5 and last is 4, the digit 8. The first five characters
    // are kept, then come a comma, the element and a bracket: "[7, 8,9]". For "[ ]" close is 2 and
    // last steps back over the space to 0.
    qsizetype close = array.size() - 1;
    while (close > 0 && isJsonSpace(array[close]))
        --close;
    qsizetype last = close - 1;
    while (last > 0 && isJsonSpace(array[last]))
        --last;
    // No JSON value ends in an opening bracket, so finding one here means that the array has no
    // elements and needs no comma.
    const bool empty = array[last] == u'[';
    QString out;
    out.reserve(close + element.size() + 2);
    out.append(QStringView(array).first(close));
    if (!empty)
        out.append(u',');
    out.append(element);
    out.append(u']');
    return out;
}

// A file is previewed by its name and not by its note, which is what its text holds.
QString previewText(const ChatMessage &message)
{
    return ChatSummary::previewOf(message.isFile() ? message.fileName.value_or(QString()) : message.text);
}

ChatSummary summaryOf(const QString &peer, const ChatMessage &message, int unread)
{
    return ChatSummary{peer, previewText(message), message.at, message.outgoing, unread};
}

// The message as the one of a file, its note as its text.
void holdFile(ChatMessage &message, QString fileName, qint64 fileSize, QString digest, QString cvfName,
              std::optional<QString> note)
{
    message.text = note.value_or(QString());
    // Files come with a digest from the caller, whereas text messages get theirs from armorSha.
    message.armorSha = std::move(digest);
    message.fileName = std::move(fileName);
    message.fileSize = fileSize;
    message.cvfName = std::move(cvfName);
    message.handedOff = true;
}

// An outgoing message as it is stored now, under a new id.
ChatMessage freshOutgoing()
{
    ChatMessage message;
    message.id = ChatStore::newId();
    message.at = platform::Clock::instance().now();
    message.outgoing = true;
    return message;
}

// A chat without messages has no time and sorts as 0, behind chats whose last message is later
// than the epoch.
qint64 sortMs(const ChatSummary &summary)
{
    return summary.lastAt ? summary.lastAt->toMSecsSinceEpoch() : 0;
}

} // namespace

// Lambdas handed to the queue or a worker are named first: g++ 12 destroys a
// lambda temporary inside a co_await expression twice.

ChatStore &ChatStore::instance()
{
    auto &store = slot();
    if (!store)
        store.reset(new ChatStore());
    return *store;
}

// Running operations hold a pointer to the store, so they must have ended before this. The next
// instance() builds a store with an empty cache and no open batch.
void ChatStore::resetInstance()
{
    slot().reset();
}

void ChatStore::setArchive(ChatArchive *archive)
{
    g_archive = archive;
}

ChatStore::ChatStore() : m_revision(std::make_unique<platform::Revision>()) {}

ChatStore::~ChatStore() = default;

// Looked up at each use, so a change through setArchive holds from the next call on.
ChatArchive &ChatStore::archive()
{
    return g_archive ? *g_archive : ArchiveStore::instance();
}

// Yields texts such as "1700000000000-42". The random part tells apart messages made in the same
// millisecond; edits, marks and deletions find a message by this id.
QString ChatStore::newId()
{
    const std::uint32_t random = randomUniform(2147483647u);
    const qint64 now = platform::Clock::instance().nowMs();
    return QStringLiteral("%1-%2").arg(now).arg(random);
}

// Digests the armor without its white space, so the same text wrapped at another width gives the
// same value: "AB CD" and "ABCD" are equal here. Recognising a message that arrives a second time
// rests on this.
QString ChatStore::armorSha(const QString &armored)
{
    QString compact;
    compact.reserve(armored.size());
    for (QChar c : armored) {
        if (!text_rules::isRegexSpace(c.unicode()))
            compact.append(c);
    }
    return QString::fromLatin1(sha256(compact.toUtf8()).toHex());
}

// --- items ----------------------------------------------------------------------------

QCoro::Task<chat_store_internal::Index> ChatStore::loadIndex()
{
    // No item yet gives an empty index. A damaged item throws instead, which stops the calling
    // operation before it can write an almost empty index over it.
    const std::optional<QString> text = co_await keychain().read(kIndexKey);
    if (!text)
        co_return Index{};
    const platform::Json json = platform::parseJson(text->toUtf8(), malformed(kIndexKey));
    co_return naming(kIndexKey, [&] { return Index::fromJson(json); });
}

// The revision is bumped after the write, so a failed write announces no change. Operations that
// write the index need no bump of their own.
QCoro::Task<void> ChatStore::saveIndex(const Index &index)
{
    co_await keychain().write(kIndexKey, QString::fromUtf8(platform::jsonBytes(index.toJson())));
    m_revision->bump();
}

// Reads a chat's list; a missing item is an empty list. The text is cached only once it has
// parsed, because appendToList splices into cached texts without checking them again.
QCoro::Task<QList<ChatMessage>> ChatStore::loadMessages(QString peer)
{
    const QString key = messagesKey(peer);
    const std::optional<QString> text = co_await keychain().read(key);
    if (!text)
        co_return QList<ChatMessage>{};
    QList<ChatMessage> messages;
    if (text->size() > kWorkerTextChars) {
        // Key and text are captured by value, so the worker shares nothing with this coroutine.
        auto parsing = [key, text = *text] { return parseMessageList(key, text); };
        messages = co_await platform::runInWorker(std::move(parsing));
    } else {
        messages = parseMessageList(key, *text);
    }
    m_listTexts.remember(peer, *text);
    co_return messages;
}

QCoro::Task<void> ChatStore::saveMessages(QString peer, const QList<ChatMessage> &messages)
{
    QString text;
    if (messages.size() > kWorkerMessages) {
        auto encoding = [messages] { return listText(messages); };
        text = co_await platform::runInWorker(std::move(encoding));
    } else {
        text = listText(messages);
    }
    // Forgotten before the write and remembered after it: when the write fails, it is uncertain
    // what the item holds, and no cached text may pass for it.
    m_listTexts.forget(peer);
    co_await keychain().write(messagesKey(peer), text);
    m_listTexts.remember(peer, text);
}

QCoro::Task<void> ChatStore::removeMessagesItem(QString peer)
{
    m_listTexts.forget(peer);
    co_await keychain().remove(messagesKey(peer));
}

// Adds messages at the end of a chat while encoding only the new ones, if the item's text is known
// to the cache; otherwise it loads, extends and saves the whole list. There must be at least one
// message in added, since an empty one would leave a comma with nothing after it.
QCoro::Task<void> ChatStore::appendToList(QString peer, QList<ChatMessage> added)
{
    const QString key = messagesKey(peer);
    const std::optional<QString> text = co_await keychain().read(key);
    QStringList elements;
    for (const ChatMessage &message : std::as_const(added))
        elements.append(elementText(message));
    const QString joined = elements.join(QLatin1Char(','));
    // Points into the cache and is good only until an entry is forgotten or replaced. No await may
    // therefore come between this lookup and the comparison below.
    const QString *known = m_listTexts.find(peer);
    if (!text) {
        m_listTexts.forget(peer);
        const QString list = QLatin1Char('[') + joined + QLatin1Char(']');
        co_await keychain().write(key, list);
        m_listTexts.remember(peer, list);
    } else if (known && *known == *text) {
        // The very text this store last read whole or wrote: it is a valid
        // list, so the new elements go in before its closing bracket.
        const QString next = spliced(*text, joined);
        m_listTexts.forget(peer);
        co_await keychain().write(key, next);
        m_listTexts.remember(peer, next);
    } else {
        // Anything else is read whole, so a damaged item fails here.
        QList<ChatMessage> messages = co_await loadMessages(peer);
        messages.append(added);
        co_await saveMessages(peer, messages);
    }
}

// --- the texts of recent lists --------------------------------------------------------

const QString *ChatStore::ListTexts::find(const QString &peer)
{
    auto it = m_texts.find(peer);
    if (it == m_texts.end())
        return nullptr;
    // A hit counts as a use and so puts off the moment when this list is dropped.
    it->second.used = ++m_uses;
    return &it->second.text;
}

// Holds at most kMaxChars characters over all lists and drops the one used longest ago first. If
// the limit were 100 and lists of 60 and 30 were held, a new one of 20 would push out the older of
// the two. A text longer than the whole limit is not kept, and the peer's earlier text is gone as
// well.
void ChatStore::ListTexts::remember(const QString &peer, const QString &text)
{
    // Taking the old text out first keeps m_chars from counting this peer twice.
    forget(peer);
    if (text.size() > kMaxChars)
        return;
    // Stops before the map runs empty: with nothing held m_chars is 0, and the check above made
    // sure that the text fits alone. So min_element has an entry to find each time.
    while (m_chars + text.size() > kMaxChars) {
        auto oldest = std::min_element(m_texts.begin(), m_texts.end(),
                                       [](const auto &a, const auto &b) { return a.second.used < b.second.used; });
        // The argument is the key inside the entry being erased, so forget must not use it after
        // its erase.
        forget(oldest->first);
    }
    m_texts[peer] = Entry{text, ++m_uses};
    m_chars += text.size();
}

void ChatStore::ListTexts::forget(const QString &peer)
{
    auto it = m_texts.find(peer);
    if (it == m_texts.end())
        return;
    // Every removal has to lower m_chars by the text's size, or the total drifts and remember
    // drops too much or too little.
    m_chars -= it->second.text.size();
    m_texts.erase(it);
}

void ChatStore::ListTexts::clear()
{
    m_texts.clear();
    m_chars = 0;
}

// Sends one message through appendAll, with an index loaded in the same turn. A failure to store
// it is thrown again here; what fails after it is stored is not.
QCoro::Task<void> ChatStore::append(QString peer, ChatMessage message, Index index)
{
    auto groups = std::make_shared<std::vector<Appending>>();
    groups->push_back(Appending{peer, {message}, {}});
    co_await appendAll(groups, std::move(index));
    if (groups->front().error)
        std::rethrow_exception(groups->front().error);
}

// Stores the messages of one or more chats and leaves each chat's outcome in its group's error, so
// one failed list does not hold up the others. If the first index write throws, no message has
// been stored yet.
QCoro::Task<void> ChatStore::appendAll(std::shared_ptr<std::vector<Appending>> groups, Index index)
{
    // A new chat enters the index before its first message, so that a start
    // after a kill finds the message to mend the ledger and the summary.
    QSet<QString> fresh;
    for (const Appending &group : std::as_const(*groups)) {
        const bool known = std::any_of(index.chats.cbegin(), index.chats.cend(),
                                       [&](const ChatSummary &summary) { return summary.peer == group.peer; });
        if (!known) {
            index.chats.append(ChatSummary::emptyOf(group.peer));
            fresh.insert(group.peer);
        }
    }
    if (!fresh.isEmpty())
        co_await saveIndex(index);

    qint64 stored = 0;
    for (Appending &group : *groups) {
        try {
            co_await appendToList(group.peer, group.messages);
            stored += group.messages.size();
        } catch (...) {
            // The error concerns this group's senders alone. A chat entered just above is taken
            // out of the index again, or a failed first message would leave an empty chat behind.
            group.error = std::current_exception();
            if (fresh.contains(group.peer))
                index.takeSummariesOf(group.peer);
        }
    }
    // With nothing stored, the index on disk differs from this one only if new chats were entered
    // above and have been taken out again.
    if (stored == 0) {
        if (!fresh.isEmpty())
            co_await keepGoing(QStringLiteral("index"), saveIndex(index));
        co_return;
    }
    // The messages are stored: whatever fails from here on is mended later
    // (the ledger and the summary by reconcile, the counter by the next
    // change) and never reported to the sender, who would send them again.
    // The chats' ledger appends run side by side, so their syncs overlap.
    std::vector<QCoro::Task<void>> mirrors;
    for (const Appending &group : std::as_const(*groups)) {
        if (!group.error)
            mirrors.push_back(mirror(group.peer, group.messages));
    }
    // QCoro tasks start when they are called, so the appends are already under way and this loop
    // just waits for them.
    for (QCoro::Task<void> &mirroring : mirrors)
        co_await std::move(mirroring);
    for (const Appending &group : std::as_const(*groups)) {
        if (group.error)
            continue;
        for (const ChatMessage &message : group.messages) {
            // The unread count is handed on from message to message: starting at 2, an incoming,
            // an outgoing and another incoming one give 3, 3 and 4. The summary of the last
            // message is the one that stays.
            int unread = index.takeSummariesOf(group.peer);
            if (!message.outgoing)
                ++unread;
            index.chats.append(summaryOf(group.peer, message, unread));
            index.rememberArmor(message.armorSha, group.peer);
        }
    }
    co_await keepGoing(QStringLiteral("index"), saveIndex(index));
    countChange(stored);
}

// Puts the message into the open batch, or opens one, and resumes when that batch has been dealt
// with. The shared PendingAdd carries the outcome back: its future wakes this coroutine, which
// then throws the error or returns the message.
QCoro::Task<ChatMessage> ChatStore::addBatched(QString peer, ChatMessage message)
{
    auto waiting = std::make_shared<PendingAdd>();
    waiting->peer = peer;
    waiting->message = message;
    waiting->done.start();
    // Taken before the batch is spawned; should the batch be done by the time of the await, the
    // finished future lets this coroutine go straight on.
    QFuture<void> done = waiting->done.future();
    if (m_openBatch) {
        m_openBatch->push_back(waiting);
    } else {
        // A turn of its own, taken now; sends made before it starts join it.
        m_openBatch = std::make_shared<std::vector<std::shared_ptr<PendingAdd>>>();
        m_openBatch->push_back(waiting);
        platform::spawn(appendPending(m_openBatch), QStringLiteral("[ChatStore] add"));
    }
    co_await done;
    if (waiting->error)
        std::rethrow_exception(waiting->error);
    co_return waiting->message;
}

// Waits for its turn, stores what the batch has gathered by then, and gives each waiting sender
// its outcome.
QCoro::Task<void> ChatStore::appendPending(std::shared_ptr<std::vector<std::shared_ptr<PendingAdd>>> batch)
{
    auto appending = [this, batch]() -> QCoro::Task<void> {
        // Closes the batch as its turn starts: a message added later would miss the copy taken
        // below, and its sender would wait for ever. The comparison leaves a newer batch alone.
        if (m_openBatch == batch)
            m_openBatch.reset();
        const std::vector<std::shared_ptr<PendingAdd>> adds = *batch;
        auto groups = std::make_shared<std::vector<Appending>>();
        for (const auto &add : adds) {
            // Messages for the same peer share a group, so each list is written once: sends to A,
            // B and A become A with two messages and B with one.
            auto group = std::find_if(groups->begin(), groups->end(), [&](const Appending &g) { return g.peer == add->peer; });
            if (group == groups->end())
                groups->push_back(Appending{add->peer, {add->message}, {}});
            else
                group->messages.append(add->message);
        }
        std::exception_ptr failed;
        try {
            Index index = co_await loadIndex();
            co_await appendAll(groups, std::move(index));
        } catch (...) {
            // Must be caught here, because an exception leaving the turn would skip the loop below
            // and no sender would be woken.
            failed = std::current_exception();
        }
        for (const auto &add : adds) {
            if (failed) {
                add->error = failed;
            } else {
                // Finds a group for certain, since the loop above gave the peer of each add one.
                auto group = std::find_if(groups->begin(), groups->end(), [&](const Appending &g) { return g.peer == add->peer; });
                add->error = group->error;
            }
            // Comes after the error is set, because the woken sender reads it.
            add->done.finish();
        }
    };
    co_await m_queue.run(std::move(appending));
}

// Copies stored messages to the archive. A peer whose copy did not succeed is kept in
// m_unmirrored, which makes its next message take the whole chat along. The set lives in memory;
// after a restart it is reconcile that sends the chats again.
QCoro::Task<void> ChatStore::mirror(QString peer, QList<ChatMessage> messages)
{
    bool mirrored = false;
    if (m_unmirrored.contains(peer)) {
        // An earlier append missed the ledger: the whole chat goes, each
        // message at most once.
        std::optional<QList<ChatMessage>> all;
        try {
            all = co_await loadMessages(peer);
        } catch (...) {
            platform::logFailure(QStringLiteral("[ChatStore] mirror failed"), std::current_exception());
        }
        // A list that could not be read leaves mirrored false, so the peer stays marked for
        // another try.
        if (all)
            mirrored = co_await archive().appendMessages(peer, *all, true);
    } else {
        mirrored = co_await archive().appendMessages(peer, messages);
    }
    if (mirrored)
        m_unmirrored.remove(peer);
    else
        m_unmirrored.insert(peer);
}

// For steps whose failure must not fail the operation: what the task throws is logged and goes no
// further. In reconcile it also keeps one damaged chat from stopping the rest.
QCoro::Task<void> ChatStore::keepGoing(QString step, QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        platform::logFailure(QStringLiteral("[ChatStore] %1 failed").arg(step), std::current_exception());
    }
}

// Changes that could not be counted are kept and added to the next call: if counting 3 fails and 1
// more follows, 4 are counted then. The remainder is static, so it outlasts resetInstance.
void ChatStore::countChange(qint64 changes)
{
    static qint64 uncounted = 0;
    uncounted += changes;
    try {
        AppFlags::bumpBackupChange(uncounted);
        uncounted = 0;
    } catch (...) {
        platform::logFailure(QStringLiteral("[ChatStore] backup counter failed"), std::current_exception());
    }
}

// Lists the peers in one turn and mends each in another. Other operations may run in between, so
// reconcilePeer loads everything anew and may find the chat gone.
QCoro::Task<void> ChatStore::reconcile()
{
    auto listing = [this]() -> QCoro::Task<QStringList> {
        const Index index = co_await loadIndex();
        QStringList peers;
        for (const ChatSummary &summary : index.chats) {
            if (!peers.contains(summary.peer))
                peers.append(summary.peer);
        }
        co_return peers;
    };
    const QStringList peers = co_await inTurn(std::move(listing));
    // One turn per chat, so the window's own reads wait for one chat at most.
    for (const QString &peer : peers) {
        auto mending = [this, peer]() -> QCoro::Task<void> { co_await reconcilePeer(peer); };
        co_await keepGoing(QStringLiteral("reconcile"), inTurn(std::move(mending)));
    }
}

// Treats the stored list as the truth: sends all of it to the archive, then rewrites the index if
// the summary or the memo does not match the list's last message.
QCoro::Task<void> ChatStore::reconcilePeer(QString peer)
{
    const QList<ChatMessage> messages = co_await loadMessages(peer);
    if (!messages.isEmpty()) {
        const bool mirrored = co_await archive().appendMessages(peer, messages, true);
        if (mirrored)
            m_unmirrored.remove(peer);
    }

    Index index = co_await loadIndex();
    std::optional<ChatSummary> summary;
    for (const ChatSummary &s : std::as_const(index.chats)) {
        if (s.peer == peer)
            summary = s;
    }
    // The chat was deleted after reconcile listed it, and a new summary would bring it back.
    if (!summary)
        co_return;
    // A kill after the list was written and before the index: the summary
    // shows the message before, and the memo lacks the new one's digest.
    const ChatSummary expected =
        messages.isEmpty() ? ChatSummary::emptyOf(peer) : summaryOf(peer, messages.constLast(), summary->unreadCount);
    // A message without a digest has nothing to remember, so it does not count as missing from the
    // memo.
    const bool memoLacks = !messages.isEmpty() && !messages.constLast().armorSha.isEmpty() &&
                           !index.armorPeer(messages.constLast().armorSha);
    ChatSummary shown = *summary;
    if (messages.isEmpty())
        shown.unreadCount = 0;
    if (shown == expected && !memoLacks)
        co_return;
    index.takeSummariesOf(peer);
    index.chats.append(expected);
    if (memoLacks)
        index.rememberArmor(messages.constLast().armorSha, peer);
    co_await saveIndex(index);
    countChange();
}

// --- operations -----------------------------------------------------------------------

QCoro::Task<QList<ChatSummary>> ChatStore::chats(QString ownAddress)
{
    // The chat with the own address comes first, with an empty summary if the index has none; the
    // others follow, newest first.
    auto listing = [this, ownAddress]() -> QCoro::Task<QList<ChatSummary>> {
        const Index index = co_await loadIndex();
        ChatSummary notes = ChatSummary::emptyOf(ownAddress);
        QList<ChatSummary> others;
        for (const ChatSummary &summary : index.chats) {
            if (summary.peer == ownAddress)
                notes = summary;
            else
                others.append(summary);
        }
        // Among equal times the chat whose summary was rewritten last (it
        // stands later in the index) comes first.
        std::reverse(others.begin(), others.end());
        std::stable_sort(others.begin(), others.end(),
                         [](const ChatSummary &a, const ChatSummary &b) { return sortMs(a) > sortMs(b); });
        others.prepend(notes);
        co_return others;
    };
    co_return co_await inTurn(std::move(listing));
}

QCoro::Task<QList<ChatMessage>> ChatStore::messages(QString peer)
{
    auto reading = [this, peer]() -> QCoro::Task<QList<ChatMessage>> { co_return co_await loadMessages(peer); };
    co_return co_await inTurn(std::move(reading));
}

QCoro::Task<void> ChatStore::ensureChat(QString peer)
{
    // Lists a peer before there is any message. For a known one nothing is written and the
    // revision stays as it is.
    auto ensuring = [this, peer]() -> QCoro::Task<void> {
        Index index = co_await loadIndex();
        const bool known = std::any_of(index.chats.cbegin(), index.chats.cend(),
                                       [&](const ChatSummary &summary) { return summary.peer == peer; });
        if (known)
            co_return;
        index.chats.append(ChatSummary::emptyOf(peer));
        co_await saveIndex(index);
    };
    co_await inTurn(std::move(ensuring));
}

QCoro::Task<bool> ChatStore::hasAnyMessages()
{
    // The index is enough to answer this, as an empty chat's summary has no last time; no message
    // list is read.
    auto checking = [this]() -> QCoro::Task<bool> {
        const Index index = co_await loadIndex();
        co_return std::any_of(index.chats.cbegin(), index.chats.cend(),
                              [](const ChatSummary &summary) { return summary.lastAt.has_value(); });
    };
    co_return co_await inTurn(std::move(checking));
}

// Sends that overlap are stored together: one write of each chat's list,
// one ledger sync per chat, one index write and one counter write for all
// of them. Each caller's answer still comes only once its message is stored.
QCoro::Task<ChatMessage> ChatStore::addOutgoing(QString armored, QString peer, QString text, bool delivered,
                                                bool handedOff, std::optional<QString> meta)
{
    ChatMessage message = freshOutgoing();
    message.text = std::move(text);
    message.meta = std::move(meta);
    // Has to come before the next line, which moves the armor away.
    message.armorSha = armorSha(armored);
    message.armored = std::move(armored);
    // What is delivered has also been handed off, even if the caller passes false for it.
    message.handedOff = handedOff || delivered;
    message.delivered = delivered;
    co_return co_await addBatched(std::move(peer), std::move(message));
}

QCoro::Task<ChatMessage> ChatStore::addOutgoingFile(QString fileName, qint64 fileSize, QString peer, QString digest,
                                                    QString cvfName, std::optional<QString> note)
{
    ChatMessage message = freshOutgoing();
    holdFile(message, std::move(fileName), fileSize, std::move(digest), std::move(cvfName), std::move(note));
    co_return co_await addBatched(std::move(peer), std::move(message));
}

// Looks the digest up in the memo, then confirms it in that chat's list, which also yields the
// stored message's id. If the list no longer holds it, the message counts as new.
QCoro::Task<std::optional<ChatIntakeResult>> ChatStore::existingIntakeOf(const Index &index, QString digest)
{
    const std::optional<QString> peer = index.armorPeer(digest);
    if (!peer)
        co_return std::nullopt;
    const QList<ChatMessage> messages = co_await loadMessages(*peer);
    for (const ChatMessage &message : messages) {
        if (message.armorSha == digest)
            co_return ChatIntakeResult{*peer, message.id, false};
    }
    co_return std::nullopt;
}

QCoro::Task<ChatIntakeResult> ChatStore::addIncomingMessage(QString peer, ChatMessage message)
{
    // Check and append share one turn, so of two equal messages arriving together the second finds
    // the digest the first has left in the index. The answer then names the chat where the message
    // already is, which may be another than the one given.
    auto adding = [this, peer, message]() -> QCoro::Task<ChatIntakeResult> {
        Index index = co_await loadIndex();
        if (std::optional<ChatIntakeResult> earlier = co_await existingIntakeOf(index, message.armorSha))
            co_return *earlier;
        co_await append(peer, message, std::move(index));
        co_return ChatIntakeResult{peer, message.id, true};
    };
    co_return co_await inTurn(std::move(adding));
}

QCoro::Task<ChatIntakeResult> ChatStore::addIncoming(QString armored, std::optional<QString> meta, QString ownAddress,
                                                     QString peer, QString senderAddress, QDateTime sentAt,
                                                     QString text)
{
    ChatMessage message;
    message.id = newId();
    message.text = std::move(text);
    // Messages from the own address can come in this way too. Stored as outgoing, they leave the
    // unread count alone in appendAll.
    message.outgoing = senderAddress == ownAddress;
    // The local time of arrival orders messages and chats here; the time given by the sender is
    // kept apart in sentAt.
    message.at = platform::Clock::instance().now();
    message.sentAt = std::move(sentAt);
    message.meta = std::move(meta);
    message.armorSha = armorSha(armored);
    message.armored = std::move(armored);
    message.handedOff = true;
    co_return co_await addIncomingMessage(std::move(peer), std::move(message));
}

QCoro::Task<ChatIntakeResult> ChatStore::addIncomingFile(QString fileName, qint64 fileSize,
                                                         std::optional<QString> note, QString ownAddress,
                                                         QString peer, QString senderAddress, QDateTime sentAt,
                                                         QString digest, QString cvfName)
{
    ChatMessage message;
    message.id = newId();
    message.outgoing = senderAddress == ownAddress;
    message.at = platform::Clock::instance().now();
    message.sentAt = std::move(sentAt);
    holdFile(message, std::move(fileName), fileSize, std::move(digest), std::move(cvfName), std::move(note));
    co_return co_await addIncomingMessage(std::move(peer), std::move(message));
}

// Replaces a message in its old place, under its old id and time, so the order of the chat does
// not change. The archive gets the old message removed and the new one appended, and the memo
// swaps the digests. An unknown id changes nothing.
QCoro::Task<void> ChatStore::editOutgoing(QString armored, QString id, QString peer, QString text)
{
    auto editing = [=, this]() -> QCoro::Task<void> {
        QList<ChatMessage> messages = co_await loadMessages(peer);
        auto found = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage &m) { return m.id == id; });
        if (found == messages.end())
            co_return;
        // A copy, because the list entry is overwritten below while the old message is still
        // needed for the archive and the memo.
        const ChatMessage old = *found;
        // Built from an empty message and not from the old one, so what is not set here, such as
        // the fields of a file, does not carry over.
        ChatMessage edited;
        edited.id = old.id;
        edited.text = text;
        edited.outgoing = old.outgoing;
        edited.at = old.at;
        edited.sentAt = old.sentAt;
        edited.editedAt = platform::Clock::instance().now();
        edited.meta = old.meta;
        edited.armored = armored;
        edited.armorSha = armorSha(armored);
        // Whatever became of the old armor says nothing about the new one, so both marks start
        // again and markHandedOff can set them.
        edited.handedOff = false;
        edited.delivered = false;
        *found = edited;
        co_await saveMessages(peer, messages);

        QList<ChatMessage> replaced;
        replaced.append(old);
        co_await archive().removeMessages(peer, replaced);
        co_await archive().appendMessage(peer, edited);

        Index index = co_await loadIndex();
        if (!old.armorSha.isEmpty())
            index.forgetArmor(old.armorSha);
        index.rememberArmor(edited.armorSha, peer);
        const int unread = index.takeSummariesOf(peer);
        // The summary shows the last message of the list, which need not be the edited one.
        index.chats.append(summaryOf(peer, messages.constLast(), unread));
        co_await saveIndex(index);
        countChange();
    };
    co_await inTurn(std::move(editing));
}

QCoro::Task<void> ChatStore::markHandedOff(QString peer, QString id, bool delivered)
{
    auto marking = [=, this]() -> QCoro::Task<void> {
        QList<ChatMessage> messages = co_await loadMessages(peer);
        auto found = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage &m) { return m.id == id; });
        if (found == messages.end())
            co_return;
        // Goes on only if a mark would rise. For a message handed off but not delivered, a call
        // with delivered true is written, while one with false ends here.
        if (found->handedOff && (found->delivered || !delivered))
            co_return;
        // A delivered message never goes back to not delivered.
        *found = found->withHandedOff(delivered || found->delivered);
        co_await saveMessages(peer, messages);
        // The index is not written here, so the bump that saveIndex would give has to be made
        // directly.
        m_revision->bump();
    };
    co_await inTurn(std::move(marking));
}

// Sets the unread count to 0 and answers what it was. Should the index hold several summaries of
// the peer, the last one counts, as in takeSummariesOf.
QCoro::Task<int> ChatStore::markRead(QString peer)
{
    auto reading = [this, peer]() -> QCoro::Task<int> {
        Index index = co_await loadIndex();
        qsizetype last = -1;
        for (qsizetype i = 0; i < index.chats.size(); ++i) {
            if (index.chats[i].peer == peer)
                last = i;
        }
        // Without this return each call would write and bump the revision, and a listener that
        // marks the chat read on every bump would never come to rest.
        if (last < 0 || index.chats[last].unreadCount == 0)
            co_return 0;
        ChatSummary summary = index.chats.takeAt(last);
        const int before = summary.unreadCount;
        summary.unreadCount = 0;
        index.chats.append(summary);
        co_await saveIndex(index);
        co_return before;
    };
    co_return co_await inTurn(std::move(reading));
}

// Splits the list by id, both parts keeping their order; ids that are not in the chat are ignored,
// and if none is found nothing is written.
QCoro::Task<void> ChatStore::deleteMessages(QString peer, QSet<QString> ids)
{
    auto deleting = [=, this]() -> QCoro::Task<void> {
        const QList<ChatMessage> messages = co_await loadMessages(peer);
        QList<ChatMessage> removed;
        QList<ChatMessage> remaining;
        for (const ChatMessage &message : messages)
            (ids.contains(message.id) ? removed : remaining).append(message);
        if (removed.isEmpty())
            co_return;
        // The list is written first because reconcile mends the summary from it, should the
        // program stop before the index is saved.
        co_await saveMessages(peer, remaining);
        co_await archive().removeMessages(peer, removed);

        Index index = co_await loadIndex();
        index.takeSummariesOf(peer);
        for (const ChatMessage &message : std::as_const(removed)) {
            if (!message.armorSha.isEmpty())
                index.forgetArmor(message.armorSha);
        }
        // The count does not tell which messages were unread, so it cannot be lowered by those
        // removed and starts again at 0.
        index.chats.append(remaining.isEmpty() ? ChatSummary::emptyOf(peer) : summaryOf(peer, remaining.constLast(), 0));
        co_await saveIndex(index);
        countChange();
    };
    co_await inTurn(std::move(deleting));
}

QCoro::Task<void> ChatStore::deleteMessage(QString peer, QString id)
{
    QSet<QString> ids;
    ids.insert(std::move(id));
    co_await deleteMessages(std::move(peer), std::move(ids));
}

// Deletes the archive's part first and the index entry last: if a step throws, the chat is still
// listed and the deletion can be repeated.
QCoro::Task<void> ChatStore::deleteChat(QString peer)
{
    auto deleting = [this, peer]() -> QCoro::Task<void> {
        co_await archive().deletePeer(peer);
        co_await removeMessagesItem(peer);
        Index index = co_await loadIndex();
        index.takeSummariesOf(peer);
        index.forgetArmorsOf(peer);
        co_await saveIndex(index);
        countChange();
    };
    co_await inTurn(std::move(deleting));
}

// Takes the steps of deleteChat, but the peer stays listed with an empty summary.
QCoro::Task<void> ChatStore::clearHistory(QString peer)
{
    auto clearing = [this, peer]() -> QCoro::Task<void> {
        co_await archive().deletePeer(peer);
        co_await removeMessagesItem(peer);
        Index index = co_await loadIndex();
        index.takeSummariesOf(peer);
        index.chats.append(ChatSummary::emptyOf(peer));
        index.forgetArmorsOf(peer);
        co_await saveIndex(index);
        countChange();
    };
    co_await inTurn(std::move(clearing));
}

// Adds the restored messages that a chat does not hold yet, all in one turn, and answers how many
// there were. Repeating the same restore adds nothing.
QCoro::Task<int> ChatStore::importMerge(PeerMessages restored)
{
    auto merging = [this, restored = std::move(restored)]() -> QCoro::Task<int> {
        Index index = co_await loadIndex();
        int total = 0;
        for (const auto &[peer, incoming] : restored) {
            QList<ChatMessage> messages = co_await loadMessages(peer);
            QSet<QString> digests;
            QSet<QString> ids;
            for (const ChatMessage &message : std::as_const(messages)) {
                if (!message.armorSha.isEmpty())
                    digests.insert(message.armorSha);
                ids.insert(message.id);
            }
            // Ids count only for messages without a digest, so a restored
            // message with a known id but a new digest is added.
            QList<ChatMessage> added;
            for (const ChatMessage &message : incoming) {
                // If id 1 with digest a is stored, a restored id 1 with digest b is added, id 2
                // with digest a is skipped, and so is id 1 without a digest.
                const bool isNew = message.armorSha.isEmpty() ? !ids.contains(message.id)
                                                               : !digests.contains(message.armorSha);
                if (!isNew)
                    continue;
                messages.append(message);
                // Recorded at once, so a repeat within the restored list is skipped as well.
                if (!message.armorSha.isEmpty())
                    digests.insert(message.armorSha);
                ids.insert(message.id);
                added.append(message);
            }
            if (added.isEmpty())
                continue;
            // Stable: among equal times what was stored stays before what
            // was restored.
            std::stable_sort(messages.begin(), messages.end(), [](const ChatMessage &a, const ChatMessage &b) {
                return a.at.toMSecsSinceEpoch() < b.at.toMSecsSinceEpoch();
            });
            co_await saveMessages(peer, messages);
            co_await archive().appendMessages(peer, added, true);
            // The unread count is taken over as it was: restored messages do not count as unread.
            const int unread = index.takeSummariesOf(peer);
            index.chats.append(summaryOf(peer, messages.constLast(), unread));
            // Goes over all incoming messages and not just the added ones, because the digests of
            // those already stored may have dropped out of the memo.
            for (const ChatMessage &message : incoming) {
                if (!message.armorSha.isEmpty())
                    index.rememberArmor(message.armorSha, peer);
            }
            total += int(added.size());
        }
        // Chats with nothing new were skipped before they touched the index, so a total of 0 means
        // there is no change to write.
        if (total > 0)
            co_await saveIndex(index);
        co_return total;
    };
    co_return co_await inTurn(std::move(merging));
}

// Builds an object from peer to message array within one turn, so it shows a single state of the
// store. Empty chats are left out, and a list that cannot be read fails the whole export instead
// of going missing from it.
QCoro::Task<platform::Json> ChatStore::exportAll()
{
    auto exporting = [this]() -> QCoro::Task<platform::Json> {
        const Index index = co_await loadIndex();
        platform::Json all = platform::Json::object();
        for (const ChatSummary &summary : index.chats) {
            const QList<ChatMessage> messages = co_await loadMessages(summary.peer);
            if (messages.isEmpty())
                continue;
            platform::Json list = platform::Json::array();
            for (const ChatMessage &message : messages)
                list.push_back(message.toJson());
            all[platform::toStd(summary.peer)] = std::move(list);
        }
        co_return all;
    };
    co_return co_await inTurn(std::move(exporting));
}

QCoro::Task<void> ChatStore::exclusive(std::function<QCoro::Task<void>()> fn)
{
    auto holding = [this, fn = std::move(fn)]() -> QCoro::Task<void> {
        // While fn holds the turn it may change the items without the store knowing, so the cached
        // texts are dropped. The guard does this on both ways out, also when fn throws.
        auto forget = qScopeGuard([this] { m_listTexts.clear(); });
        co_await fn();
    };
    co_await inTurn(std::move(holding));
}

} // namespace corvane
