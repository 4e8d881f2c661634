/*
 * Drives the chat store's operations over a keychain the tests can fill and inspect, with a
 * recording archive behind it. The tests put message lists and the index straight into the
 * keychain, or let the store write them, then compare the stored items, the archive calls, the
 * revision and the backup change count. The index holds a summary per chat and a memo of digest
 * and peer pairs, which the helpers turn back into message texts. Since seeding bypasses the
 * store, its results must follow what the keychain holds at that moment. Later tests cover damaged
 * items, failing index writes, overlapping calls and appends spliced into stored text.
 */
#include "app/services/chat_store.h"

#include "app/crypto/test_identities.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store_internal.h"
#include "vault_test_support.h"

#include <QRegularExpression>

using corvane::AppFlags;
using corvane::ChatMessage;
using corvane::ChatStore;
using corvane::ChatSummary;
using corvane::chat_store_internal::Index;
using platform::Json;
using vault_test::run;

namespace {

// QDateTime compares the instants, so expected times built here equal the store's times whatever
// the time zone of the machine.
QDateTime local(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Records what the store asks of the archive, naming each message by its
// preview text.
class RecordingArchive final : public corvane::ChatArchive {
public:
    // One line per call, in call order, so a test sees the order of calls as well as their
    // arguments: an edit must show its removeMessages before its appendMessage.
    QStringList calls;
    bool failAppends = false; // as when the data folder is full

    // A file is named by its file name even when it carries a note as its text.
    static QString label(const ChatMessage &m) { return m.isFile() ? m.fileName.value_or(QString()) : m.text; }
    // Keeps the order of the batch, which lets the import test tell "early,dup,late", the order
    // given, from the order by time.
    static QString labels(const QList<ChatMessage> &messages)
    {
        QStringList out;
        for (const ChatMessage &m : messages)
            out.append(label(m));
        return out.join(QLatin1Char(','));
    }

    QCoro::Task<bool> appendMessage(QString peer, ChatMessage message) override
    {
        calls.append(QStringLiteral("appendMessage %1 %2").arg(peer, label(message)));
        co_return !failAppends;
    }
    // The flag shows as a suffix: importing "third" gives "appendMessages <peer> third dedupe",
    // while an ordinary add leaves the suffix out. A change of the flag therefore fails the
    // comparison.
    QCoro::Task<bool> appendMessages(QString peer, QList<ChatMessage> messages, bool dedupe) override
    {
        calls.append(QStringLiteral("appendMessages %1 %2%3").arg(peer, labels(messages),
                                                                  dedupe ? QStringLiteral(" dedupe") : QString()));
        co_return !failAppends;
    }
    QCoro::Task<void> removeMessages(QString peer, QList<ChatMessage> messages) override
    {
        calls.append(QStringLiteral("removeMessages %1 %2").arg(peer, labels(messages)));
        // There is nothing to await here; the co_return is what makes the body a coroutine, and so
        // produces the Task.
        co_return;
    }
    QCoro::Task<void> deletePeer(QString peer) override
    {
        calls.append(QStringLiteral("deletePeer %1").arg(peer));
        co_return;
    }
};

class ChatStoreTest : public vault_test::VaultTest {
protected:
    // The base sets up the keychain and clock first. The store then gets a plain pointer to a
    // member of the fixture, so the recorder belongs to the fixture and is new for each test.
    void SetUp() override
    {
        VaultTest::SetUp();
        ChatStore::setArchive(&archive);
    }

    ChatStore &chats() { return ChatStore::instance(); }

    // A message whose armor is "ARMOR " + text, so digests map back to texts.
    ChatMessage message(const QString &id, const QString &text, bool outgoing, qint64 at)
    {
        ChatMessage m;
        m.id = id;
        m.text = text;
        m.outgoing = outgoing;
        m.at = local(at);
        m.armored = QStringLiteral("ARMOR ") + text;
        m.armorSha = ChatStore::armorSha(m.armored);
        // An incoming message counts as handed off from the start. The row that marks "1-1" relies
        // on this to find nothing to change.
        m.handedOff = !outgoing;
        // A side effect the tests depend on: memo() can name a digest only after a message with
        // that text was built here. Otherwise it shows "?".
        m_labels[m.armorSha] = text;
        return m;
    }

    // Replaces the whole list without going through the store, so neither the index nor the
    // archive learns of it. Callers that need a matching summary must put the index too.
    void putMessages(const QString &peer, const QList<ChatMessage> &messages)
    {
        Json list = Json::array();
        for (const ChatMessage &m : messages)
            list.push_back(m.toJson());
        // These puts do not show up in writesByKey, which is why the damaged items test can expect
        // zero writes for lists it has just put.
        keychain->put(ChatStore::kMessagesPrefix + peer, QString::fromStdString(list.dump()));
    }
    void putIndex(const Index &index)
    {
        keychain->put(ChatStore::kIndexKey, QString::fromStdString(index.toJson().dump()));
    }
    // Reads the keychain item itself and not the store's answer, so a test sees what was really
    // written. A missing item counts as an empty index.
    Index index() const
    {
        const QString text = keychain->items().value(ChatStore::kIndexKey);
        return text.isEmpty() ? Index{} : Index::fromJson(Json::parse(text.toStdString()));
    }
    // Looks in the stored index, unlike chats(), which also lists the notes chat when the index
    // lacks it. No value means that the index has no entry for the peer, which differs from an
    // entry with an empty summary.
    std::optional<ChatSummary> summaryOf(const QString &peer) const
    {
        std::optional<ChatSummary> found;
        for (const ChatSummary &s : index().chats) {
            if (s.peer == peer)
                found = s;
        }
        return found;
    }
    // The memo as texts (see message()), "file" for the file digest, "@peer"
    // appended for pairs of another peer than `peer`.
    QStringList memo() const
    {
        // Keeps the order of the stored pairs, so the expected lists also check where a digest is
        // put: new ones go to the end.
        QStringList out;
        for (const auto &[digest, peer] : index().armors)
            out.append(m_labels.value(digest, QStringLiteral("?")) + (peer == p ? QString() : QStringLiteral("@other")));
        return out;
    }
    qint64 backupCount() { return AppFlags::backupChangeCount(); }
    QString itemText(const QString &peer) const { return keychain->items().value(ChatStore::kMessagesPrefix + peer); }

    // Chat p: an unread incoming "first", then "second" sent and not handed
    // off; another peer's digest in the memo.
    void seed()
    {
        // Starts from an empty keychain, so a row of a table cannot see what the row before it
        // stored.
        keychain->backend.removeAll();
        const ChatMessage first = message(QStringLiteral("1-1"), QStringLiteral("first"), false, 1'000);
        const ChatMessage second = message(QStringLiteral("2-2"), QStringLiteral("second"), true, 2'000);
        putMessages(p, {first, second});
        Index seeded;
        // Agrees with the two lists entries above: the last message gives the text, time and
        // direction, and the unread count of 1 stands for the incoming "first".
        seeded.chats = {ChatSummary{p, QStringLiteral("second"), local(2'000), true, 1}};
        seeded.armors = {{first.armorSha, p}, {second.armorSha, p}};
        const ChatMessage other = message(QStringLiteral("9-9"), QStringLiteral("other"), false, 500);
        // This pair belongs to q, which has no chat in the index. It must outlive operations on p,
        // so clearing p leaves "other@other" in the memo.
        seeded.armors.append({other.armorSha, q});
        putIndex(seeded);
    }

    const QString own = test_identities::alice().address();
    const QString p = test_identities::bob().address();
    const QString q = test_identities::carol().address();
    // Has the 64 characters of a digest as armorSha() gives it, but is easy to recognise; m_labels
    // knows it from the start as "file".
    const QString fileDigest = QString(64, QLatin1Char('f'));
    RecordingArchive archive;
    QHash<QString, QString> m_labels{{QString(64, QLatin1Char('f')), QStringLiteral("file")}};
};

// Runs each operation from the same seeded chat and compares everything it may touch, including
// the calls that must leave things alone. An operation that gains or loses a side effect needs its
// row changed here.
TEST_F(ChatStoreTest, EachOperationHasItsEffects)
{
    const qint64 now = clock.nowMs();
    // The results are dropped on purpose: building the messages registers the digests of "ARMOR
    // hello" and "ARMOR edited", which the store computes again when the rows add and edit.
    message({}, QStringLiteral("hello"), true, 0);
    message({}, QStringLiteral("edited"), true, 0);
    // Lies at 1,500, between the seeded messages at 1,000 and 2,000. Importing it therefore leaves
    // "second" as the last message and the summary as it was.
    const ChatMessage third = message(QStringLiteral("3-3"), QStringLiteral("third"), false, 1'500);
    const ChatMessage first = message(QStringLiteral("1-1"), QStringLiteral("first"), false, 1'000);
    // The summary that seed() writes, expected again wherever an operation must not change it.
    const ChatSummary seeded{p, QStringLiteral("second"), local(2'000), true, 1};
    const QStringList seededMemo{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("other@other")};

    // Some rows differ in one point worth knowing. Clearing the history leaves an empty summary,
    // deleting the chat leaves none. Deleting the unread "1-1" takes the unread count from 1 to 0,
    // and an edit keeps the message's time of 2,000.
    const struct Row {
        const char *name;
        std::function<void()> act;
        // The exact calls in order; an empty list means the archive must not be asked at all, as
        // for marks, reading and ensureChat.
        QStringList archive;
        // The step from before to after the call: 1 for a change however many items it writes, 0
        // when nothing changed.
        int revision;
        // Counted for adds, edits and deletions. Marks, reading, ensureChat and importMerge add
        // nothing, although some of them do raise the revision.
        int backup;
        QString peer; // whose summary is checked
        std::optional<ChatSummary> summary;
        // Order matters. An edit drops "second" and appends "edited" after "other@other". The
        // import moves the known "first" to the end as well, before "third", so it notes the
        // digests it was given and not just the new ones.
        QStringList memo;
    } rows[] = {
        {"addOutgoing", [&] { run(chats().addOutgoing(QStringLiteral("ARMOR hello"), p, QStringLiteral("hello"))); },
         {QStringLiteral("appendMessages %1 hello").arg(p)}, 1, 1, p,
         ChatSummary{p, QStringLiteral("hello"), local(now), true, 1}, seededMemo + QStringList{QStringLiteral("hello")}},
        {"addOutgoingFile",
         [&] { run(chats().addOutgoingFile(QStringLiteral("doc.pdf"), 9, p, fileDigest, QStringLiteral("9-9.cvf"))); },
         {QStringLiteral("appendMessages %1 doc.pdf").arg(p)}, 1, 1, p,
         ChatSummary{p, QStringLiteral("doc.pdf"), local(now), true, 1}, seededMemo + QStringList{QStringLiteral("file")}},
        {"editOutgoing",
         [&] { run(chats().editOutgoing(QStringLiteral("ARMOR edited"), QStringLiteral("2-2"), p, QStringLiteral("edited"))); },
         {QStringLiteral("removeMessages %1 second").arg(p), QStringLiteral("appendMessage %1 edited").arg(p)}, 1, 1, p,
         ChatSummary{p, QStringLiteral("edited"), local(2'000), true, 1},
         {QStringLiteral("first"), QStringLiteral("other@other"), QStringLiteral("edited")}},
        {"markHandedOff that changes", [&] { run(chats().markHandedOff(p, QStringLiteral("2-2"))); }, {}, 1, 0, p,
         seeded, seededMemo},
        {"markHandedOff that changes nothing", [&] { run(chats().markHandedOff(p, QStringLiteral("1-1"))); }, {}, 0, 0,
         p, seeded, seededMemo},
        {"markRead", [&] { EXPECT_EQ(run(chats().markRead(p)), 1); }, {}, 1, 0, p,
         ChatSummary{p, QStringLiteral("second"), local(2'000), true, 0}, seededMemo},
        {"deleteMessages", [&] { run(chats().deleteMessages(p, {QStringLiteral("1-1")})); },
         {QStringLiteral("removeMessages %1 first").arg(p)}, 1, 1, p,
         ChatSummary{p, QStringLiteral("second"), local(2'000), true, 0},
         {QStringLiteral("second"), QStringLiteral("other@other")}},
        {"deleteMessages of unknown ids", [&] { run(chats().deleteMessages(p, {QStringLiteral("nope")})); }, {}, 0, 0,
         p, seeded, seededMemo},
        {"clearHistory", [&] { run(chats().clearHistory(p)); }, {QStringLiteral("deletePeer %1").arg(p)}, 1, 1, p,
         ChatSummary::emptyOf(p), {QStringLiteral("other@other")}},
        {"deleteChat", [&] { run(chats().deleteChat(p)); }, {QStringLiteral("deletePeer %1").arg(p)}, 1, 1, p,
         std::nullopt, {QStringLiteral("other@other")}},
        {"ensureChat of a new chat", [&] { run(chats().ensureChat(q)); }, {}, 1, 0, q, ChatSummary::emptyOf(q),
         seededMemo},
        {"ensureChat of a known chat", [&] { run(chats().ensureChat(p)); }, {}, 0, 0, p, seeded, seededMemo},
        {"importMerge", [&] { EXPECT_EQ(run(chats().importMerge({{p, {first, third}}})), 1); },
         {QStringLiteral("appendMessages %1 third dedupe").arg(p)}, 1, 0, p, seeded,
         {QStringLiteral("second"), QStringLiteral("other@other"), QStringLiteral("first"), QStringLiteral("third")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        seed();
        archive.calls.clear();
        // The store and the counters live on from row to row, so both are read after seeding and
        // compared as differences.
        const quint64 revision = chats().revision().value();
        const qint64 backup = backupCount();
        row.act();
        EXPECT_EQ(archive.calls, row.archive);
        EXPECT_EQ(chats().revision().value() - revision, quint64(row.revision));
        EXPECT_EQ(backupCount() - backup, row.backup);
        // Read from the index item, so this also proves that the change was written and not merely
        // held by the store.
        EXPECT_EQ(summaryOf(row.peer), row.summary);
        EXPECT_EQ(memo(), row.memo);
    }
}

TEST_F(ChatStoreTest, ChatsListsTheNotesChatFirstThenNewestFirst)
{
    // With no index at all the notes chat is still listed, with an empty summary.
    EXPECT_EQ(run(chats().chats(own)), QList<ChatSummary>{ChatSummary::emptyOf(own)});

    const ChatSummary older{p, QStringLiteral("a"), local(1'000), false, 0};
    const ChatSummary newer{q, QStringLiteral("b"), local(2'000), false, 0};
    const ChatSummary notes{own, QStringLiteral("n"), local(500), true, 0};
    const QString empty = test_identities::identity('d').address();
    Index index;
    // Put in an order that is wrong on purpose. The notes chat comes first although its 500 is the
    // oldest time, then 2,000, then 1,000, and the chat without messages last.
    index.chats = {ChatSummary::emptyOf(empty), older, notes, newer};
    putIndex(index);
    EXPECT_EQ(run(chats().chats(own)), (QList<ChatSummary>{notes, newer, older, ChatSummary::emptyOf(empty)}));
    // No message list exists in this test, so the answer can come from the summaries alone. An
    // index holding nothing but an empty chat gives false below.
    EXPECT_TRUE(run(chats().hasAnyMessages()));

    index.chats = {ChatSummary::emptyOf(empty)};
    putIndex(index);
    EXPECT_FALSE(run(chats().hasAnyMessages()));
}

TEST_F(ChatStoreTest, OutgoingMessagesCarryTheirMarks)
{
    // Delivered implies handed off: the third case asks for delivered without handedOff and must
    // be stored with both marks.
    const struct {
        bool delivered, handedOff;
        bool storedHandedOff, storedDelivered;
    } cases[] = {{false, false, false, false}, {false, true, true, false}, {true, false, true, true}};
    for (const auto &c : cases) {
        const ChatMessage m = run(chats().addOutgoing(QStringLiteral("A\nB"), own, QStringLiteral("t"), c.delivered,
                                                      c.handedOff, QStringLiteral("meta")));
        EXPECT_EQ(m.handedOff, c.storedHandedOff);
        EXPECT_EQ(m.delivered, c.storedDelivered);
        // The armor was given as "A\nB"; its line break does not count towards the digest.
        EXPECT_EQ(m.armorSha, ChatStore::armorSha(QStringLiteral("AB")));
        EXPECT_EQ(m.meta, QStringLiteral("meta"));
        EXPECT_EQ(run(chats().messages(own)).constLast(), m);
    }

    // A file message is handed off at once but not delivered, and has no armor; the digest comes
    // from the caller, since there is no armor to compute it from.
    const ChatMessage file = run(chats().addOutgoingFile(QStringLiteral("a.bin"), 3, p, fileDigest,
                                                         QStringLiteral("1-1.cvf"), QStringLiteral("note")));
    EXPECT_EQ(file.text, QStringLiteral("note"));
    EXPECT_TRUE(file.isFile());
    EXPECT_TRUE(file.handedOff);
    EXPECT_FALSE(file.delivered);
    EXPECT_TRUE(file.armored.isEmpty());
}

TEST_F(ChatStoreTest, HandOffMarksOnlyMoveForward)
{
    // Starts handed off but not delivered, so the next call asks for a state already reached and
    // must not raise the revision.
    const ChatMessage m = run(chats().addOutgoing(QStringLiteral("A"), p, QStringLiteral("t"), false, true));
    const quint64 revision = chats().revision().value();
    run(chats().markHandedOff(p, m.id, false));
    EXPECT_EQ(chats().revision().value(), revision);
    run(chats().markHandedOff(p, m.id, true));
    EXPECT_TRUE(run(chats().messages(p)).constFirst().delivered);
    // A later call without delivery must not take the delivered mark back. Of the three calls one
    // changed something, hence revision + 1 below.
    run(chats().markHandedOff(p, m.id, false));
    EXPECT_TRUE(run(chats().messages(p)).constFirst().delivered);
    EXPECT_EQ(chats().revision().value(), revision + 1);
}

TEST_F(ChatStoreTest, EditKeepsPlaceIdAndTimeAndDeletingAllLeavesAnEmptyChat)
{
    // Added as delivered, so that the edit has marks to clear.
    const ChatMessage a = run(chats().addOutgoing(QStringLiteral("A"), p, QStringLiteral("a"), true));
    clock.advance(std::chrono::seconds(1));
    const ChatMessage b = run(chats().addOutgoing(QStringLiteral("B"), p, QStringLiteral("b")));
    clock.advance(std::chrono::seconds(1));
    run(chats().editOutgoing(QStringLiteral("A2"), a.id, p, QStringLiteral("a2")));
    const QList<ChatMessage> list = run(chats().messages(p));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, a.id);
    EXPECT_EQ(list[0].at, a.at);
    EXPECT_EQ(list[0].text, QStringLiteral("a2"));
    // The clock has moved two seconds since the message was added: the edit time is the new one,
    // while the message keeps its first time and its place before "b".
    EXPECT_EQ(list[0].editedAt, local(clock.nowMs()));
    // The edited armor has not been sent yet, so both marks start over.
    EXPECT_FALSE(list[0].handedOff);
    EXPECT_FALSE(list[0].delivered);
    EXPECT_EQ(list[1], b);
    // The summary comes from the last message, which the edit did not touch.
    EXPECT_EQ(summaryOf(p)->lastText, QStringLiteral("b"));
    // Of a long one, only its start: the index is read on every intake.
    const QString longText = QStringLiteral("word ").repeated(200'000);
    // The text has 1,000,000 characters. The summary keeps the first kPreviewLength of them, while
    // the list must hold the text whole.
    const ChatMessage c = run(chats().addOutgoing(QStringLiteral("C"), p, longText));
    EXPECT_EQ(summaryOf(p)->lastText, longText.left(ChatSummary::kPreviewLength));
    EXPECT_EQ(run(chats().messages(p)).last().text, longText);
    run(chats().deleteMessages(p, {c.id}));

    // Editing an unknown id does not throw and must leave neither a message nor a digest; the
    // empty list and empty memo below confirm it.
    run(chats().editOutgoing(QStringLiteral("X"), QStringLiteral("missing"), p, QStringLiteral("x")));
    run(chats().deleteMessages(p, {a.id, b.id}));
    EXPECT_TRUE(run(chats().messages(p)).isEmpty());
    EXPECT_EQ(summaryOf(p), ChatSummary::emptyOf(p));
    // No digest is left behind, neither that of the armor the edit replaced nor those of the
    // deleted messages.
    EXPECT_TRUE(index().armors.isEmpty());
}

TEST_F(ChatStoreTest, ImportMergeAddsOnlyWhatIsNewAndSortsByTime)
{
    seed();
    const ChatMessage first = message(QStringLiteral("1-1"), QStringLiteral("first"), false, 1'000);
    const ChatMessage second = message(QStringLiteral("2-2"), QStringLiteral("second"), true, 2'000);
    // Both messages are known by their digests, so the import must not write to the keychain at
    // all.
    const int writes = keychain->writes;
    EXPECT_EQ(run(chats().importMerge({{p, {first, second}}})), 0);
    EXPECT_EQ(keychain->writes, writes);

    // Without a digest a message is known by its id; with one, by the digest
    // alone, so a known id with a new digest is added beside the old one.
    ChatMessage noDigest = message(QStringLiteral("5-5"), QStringLiteral("early"), false, 1'500);
    noDigest.armorSha.clear();
    ChatMessage sameIdNewDigest = message(QStringLiteral("1-1"), QStringLiteral("late"), false, 3'000);
    const ChatMessage repeated = message(QStringLiteral("6-6"), QStringLiteral("dup"), false, 1'200);
    // Five entries, three new: "dup" and "early" appear twice in the same import, and the second
    // copy is recognised by its digest or, for "early", by its id.
    EXPECT_EQ(run(chats().importMerge({{p, {noDigest, repeated, sameIdNewDigest, repeated, noDigest}}})), 3);
    QStringList texts;
    for (const ChatMessage &m : run(chats().messages(p)))
        texts.append(m.text);
    // By time: 1,000, 1,200, 1,500, 2,000, 3,000. The archive below gets the new ones in the order
    // of the import instead.
    EXPECT_EQ(texts, (QStringList{"first", "dup", "early", "second", "late"}));
    // "late" is now the last message and takes over the summary, but the unread count stays 1:
    // imported incoming messages are not counted as unread.
    EXPECT_EQ(summaryOf(p), (ChatSummary{p, QStringLiteral("late"), local(3'000), false, 1}));
    EXPECT_EQ(archive.calls.constLast(), QStringLiteral("appendMessages %1 early,dup,late dedupe").arg(p));
}

TEST_F(ChatStoreTest, IdsAndDigests)
{
    // A stopped clock gives the ids the same first part, so the pattern can name it exactly; the
    // part after the dash is a number without leading zeros.
    clock.setNow(1718000000000);
    const QRegularExpression form(QStringLiteral("^1718000000000-(0|[1-9][0-9]*)$"));
    for (int i = 0; i < 50; ++i) {
        const QString id = ChatStore::newId();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_LT(id.section(QLatin1Char('-'), 1).toLongLong(), 2147483647LL);
    }
    EXPECT_EQ(ChatStore::armorSha(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    const QString armor = QStringLiteral("-----BEGIN-----\nQUJD\nREVG\n-----END-----");
    // Whitespace is dropped wherever it stands, including the no-break space, the line separator
    // and the byte order mark. Armor rewrapped on its way thus keeps its digest, while one changed
    // letter gives another.
    EXPECT_EQ(ChatStore::armorSha(armor),
              ChatStore::armorSha(QStringLiteral(" -----BEGIN-----\r\n\tQUJDREVG\u00a0\u2028-----END-----\ufeff ")));
    EXPECT_NE(ChatStore::armorSha(armor), ChatStore::armorSha(QStringLiteral("-----BEGIN-----QUJDREVH-----END-----")));
}

TEST_F(ChatStoreTest, DamagedItemsFailEveryReadAndAreLeftAsTheyAre)
{
    // Two kinds of damage: p holds valid JSON with an id of the wrong type, q holds text that is
    // no JSON.
    keychain->put(ChatStore::kMessagesPrefix + p, QStringLiteral("[{\"id\":1}]"));
    keychain->put(ChatStore::kMessagesPrefix + q, QStringLiteral("{"));
    EXPECT_EQ(testing_support::errorOf<platform::FormatException>([&] { run(chats().messages(p)); }),
              QStringLiteral("Keychain item \"chat_msgs_v1_%1\" is malformed: Chat message id must be a string").arg(p));
    // An add must fail rather than start a new list, since writing over the item would lose
    // whatever it still holds.
    EXPECT_THROW(run(chats().addOutgoing(QStringLiteral("A"), p, QStringLiteral("a"))), platform::FormatException);
    EXPECT_THROW(run(chats().addOutgoing(QStringLiteral("A"), q, QStringLiteral("a"))), platform::FormatException);
    EXPECT_THROW(run(chats().deleteMessage(q, QStringLiteral("x"))), platform::FormatException);
    // The lists stay as they are; the index names neither chat (a new chat
    // enters it before its first message and leaves it when that fails).
    EXPECT_EQ(keychain->writesByKey.value(ChatStore::kMessagesPrefix + p), 0);
    EXPECT_EQ(keychain->writesByKey.value(ChatStore::kMessagesPrefix + q), 0);
    EXPECT_EQ(itemText(p), QStringLiteral("[{\"id\":1}]"));
    EXPECT_EQ(summaryOf(p), std::nullopt);
    EXPECT_EQ(summaryOf(q), std::nullopt);

    // Valid JSON, but an array where the index must be an object; it must not pass for an empty
    // index.
    keychain->put(ChatStore::kIndexKey, QStringLiteral("[]"));
    EXPECT_THROW(run(chats().chats(own)), platform::FormatException);

    // A new chat whose index entry cannot be written stores nothing; once
    // the message is stored, a failing index write no longer fails the add
    // (the next start mends the summary).
    keychain->backend.removeAll();
    // Fails index writes and lets the lists through, so the outcome depends on when an operation
    // writes the index.
    const auto lockedIndex = [](const QString &key) {
        if (key == ChatStore::kIndexKey)
            throw platform::PlatformException(QStringLiteral("5"), QStringLiteral("locked"));
    };
    keychain->beforeWrite = lockedIndex;
    EXPECT_THROW(run(chats().addOutgoing(QStringLiteral("A"), p, QStringLiteral("a"))), platform::PlatformException);
    EXPECT_EQ(run(chats().messages(p)).size(), 0);
    // Also covers the failed adds above: the archive hears of a message only after its list was
    // stored.
    EXPECT_EQ(archive.calls.size(), 0);
    keychain->beforeWrite = nullptr;
    // Puts the chat into the index beforehand, so the add below needs no index write until its
    // message is stored.
    run(chats().ensureChat(p));
    keychain->beforeWrite = lockedIndex;
    EXPECT_NO_THROW(run(chats().addOutgoing(QStringLiteral("A"), p, QStringLiteral("a"))));
    EXPECT_EQ(run(chats().messages(p)).size(), 1);
    // The archive got its line although the index write failed: the two follow-up steps do not
    // depend on each other.
    EXPECT_EQ(archive.calls.size(), 1);
}

TEST_F(ChatStoreTest, ExportAllFollowsTheIndexAndSkipsEmptyChats)
{
    run(chats().ensureChat(q));
    EXPECT_TRUE(run(chats().exportAll()).empty());

    seed();
    // Seeding emptied the keychain, so the empty chat q has to be entered again. It must be
    // skipped, as must the list for own, which has no index entry.
    run(chats().ensureChat(q));
    putMessages(own, {message(QStringLiteral("7-7"), QStringLiteral("orphan"), true, 1)});
    const Json all = run(chats().exportAll());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.begin().key(), p.toStdString());
    EXPECT_EQ(all[p.toStdString()].size(), 2u);
    EXPECT_EQ(all[p.toStdString()][0]["text"], "first");
}

// The keychain yields before every call, as the Secret Service does, so the
// operations' steps interleave unless the store runs them one at a time.
TEST_F(ChatStoreTest, OverlappingOperationsLoseNothing)
{
    // QCoro tasks start when they are called, so the operations below are all under way before the
    // first run() waits for one.
    keychain->yieldEachCall = true;
    std::vector<QCoro::Task<ChatMessage>> adds;
    for (int i = 0; i < 12; ++i)
        adds.push_back(chats().addOutgoing(QStringLiteral("A%1").arg(i), i % 3 ? p : q, QString::number(i)));
    // Neither of these counts as a change for the backup, so the count below is the 12 adds.
    auto ensured = chats().ensureChat(own);
    auto read = chats().markRead(p);
    std::vector<ChatMessage> stored;
    for (auto &add : adds)
        stored.push_back(run(std::move(add)));
    run(std::move(ensured));
    run(std::move(read));

    // i % 3 is 0 for 0, 3, 6 and 9, which go to q; the other eight go to p. A lost update of a
    // list or of the shared index would make one of these counts too small.
    EXPECT_EQ(run(chats().messages(p)).size(), 8);
    EXPECT_EQ(run(chats().messages(q)).size(), 4);
    EXPECT_EQ(index().armors.size(), 12);
    EXPECT_EQ(index().chats.size(), 3);
    EXPECT_EQ(backupCount(), 12);
    // In call order: the last message of each chat is the last one asked for.
    EXPECT_EQ(summaryOf(p)->lastText, QStringLiteral("11"));
    EXPECT_EQ(summaryOf(q)->lastText, QStringLiteral("9"));

    // Work from outside waits for what came before it and holds what comes after.
    QStringList order;
    auto add = chats().addOutgoing(QStringLiteral("B"), p, QStringLiteral("b"));
    auto outside = chats().exclusive([&]() -> QCoro::Task<void> {
        order.append(QString::number(Json::parse(itemText(p).toStdString()).size()));
        co_return;
    });
    auto after = chats().addOutgoing(QStringLiteral("C"), p, QStringLiteral("c"));
    run(std::move(add));
    run(std::move(outside));
    run(std::move(after));
    // Eight earlier messages and "B" make 9. A count of 8 would mean the work did not wait for the
    // add before it, 10 that the add after it did not wait.
    EXPECT_EQ(order, QStringList{QStringLiteral("9")});
}

// An append to a list the store has just read or written splices the new
// element in; the item must be exactly what a whole rewrite would give.
TEST_F(ChatStoreTest, AppendsKeepTheListExactWhateverTheItemHolds)
{
    // Builds the text of a full rewrite, so the comparisons are by exact text and a splice with a
    // stray comma or space fails.
    auto wholeText = [](const QList<ChatMessage> &list) {
        Json json = Json::array();
        for (const ChatMessage &m : list)
            json.push_back(m.toJson());
        return QString::fromStdString(json.dump());
    };
    QList<ChatMessage> sent;
    for (int i = 0; i < 3; ++i)
        sent.append(run(chats().addOutgoing(QStringLiteral("A%1").arg(i), p, QString::number(i))));
    EXPECT_EQ(itemText(p), wholeText(sent));

    // Changed behind the store's back: read whole, nothing lost.
    const ChatMessage foreign = message(QStringLiteral("8-8"), QStringLiteral("foreign"), false, 1);
    putMessages(p, {foreign});
    // The store last wrote a list of three. It must notice that the item is no longer that text;
    // splicing into what it remembers would drop "foreign" and bring the old messages back.
    sent = {foreign, run(chats().addOutgoing(QStringLiteral("B"), p, QStringLiteral("b")))};
    EXPECT_EQ(itemText(p), wholeText(sent));

    // Read by the store with other spacing, then spliced.
    keychain->put(ChatStore::kMessagesPrefix + q, QStringLiteral(" [ \n ] \n"));
    EXPECT_TRUE(run(chats().messages(q)).isEmpty());
    // The first element of an empty list takes no comma before it, and here the closing bracket is
    // followed by whitespace.
    const ChatMessage one = run(chats().addOutgoing(QStringLiteral("C"), q, QStringLiteral("c")));
    keychain->put(ChatStore::kMessagesPrefix + q,
                  QStringLiteral("[\n  ") + QString::fromStdString(one.toJson().dump()) + QStringLiteral("\n]\n"));
    // This read lets the store see the spaced text, so the next append can splice into it. The
    // check after it compares messages and not text, as the spacing may stay.
    EXPECT_EQ(run(chats().messages(q)).size(), 1);
    const ChatMessage two = run(chats().addOutgoing(QStringLiteral("D"), q, QStringLiteral("d")));
    EXPECT_EQ(run(chats().messages(q)), (QList<ChatMessage>{one, two}));

    // Damaged after the store last saw it: the append fails as a read does.
    keychain->put(ChatStore::kMessagesPrefix + q, QStringLiteral("[{}]"));
    // The store's memory of the good text must not hide the damage, and the failed add must leave
    // the item untouched.
    EXPECT_THROW(run(chats().addOutgoing(QStringLiteral("E"), q, QStringLiteral("e"))), platform::FormatException);
    EXPECT_EQ(itemText(q), QStringLiteral("[{}]"));
}

} // namespace
