/*
 * Pins down how contacts, blocked addresses, paired applications, PINs and avatars are kept as
 * keychain items. The tests call the store through run, which waits for the coroutine, and then
 * compare the answer with the raw items and the read and write counters of the test keychain. That
 * keychain can also be made to misbehave: yieldEachCall lets operations overlap, failWith and
 * beforeWrite inject errors, and readGate holds back a read. Revisions are compared as differences
 * or against the count in a fresh store, to show how often a change is announced.
 */
#include "app/services/secure_store.h"

#include "platform/core/codecs.h"
#include "app/services/app_flags.h"
#include "vault_test_support.h"

#include <QPromise>

using corvane::Contact;
using corvane::IpcClient;
using corvane::SecureStore;
using vault_test::run;

namespace {

class SecureStoreTest : public vault_test::VaultTest {
protected:
    // Decodes as UTF-8, which the accented name in the sorting test depends on.
    static Contact contact(const char *name, const char *address, bool favorite = false)
    {
        return Contact{QString::fromUtf8(name), QString::fromUtf8(address), favorite};
    }
    // Coroutines, not lambdas: a temporary lambda's captures die before its
    // coroutine resumes.
    static QCoro::Task<void> pair(QString app)
    {
        // Uses one string as both application id and name and drops the returned client, so that
        // the task is a Task<void> that count can take.
        co_await SecureStore::instance().addIpcClient(app, app);
    }
    // The address is copied into the coroutine frame, but seen and done are plain pointers: the
    // variables behind them must outlive the read, even if the caller drops the task.
    static QCoro::Task<void> readAvatarInto(QString address, std::optional<QByteArray> *seen, bool *done)
    {
        *seen = co_await SecureStore::instance().contactAvatar(address);
        *done = true;
    }
    // Keeps the stored order, since the sorting test compares the sequence and not just the set of
    // names.
    QStringList names()
    {
        QStringList out;
        for (const Contact &c : run(store().loadContacts()))
            out << c.name;
        return out;
    }
};

// --- contacts -----------------------------------------------------------------

TEST_F(SecureStoreTest, ContactsStartEmptyAndAnEmptyListIsWrittenAsBrackets)
{
    EXPECT_TRUE(run(store().loadContacts()).isEmpty());
    // An empty list must leave an item holding [] rather than remove the item; before this, a
    // missing item already read as an empty list.
    run(store().saveContacts({}));
    EXPECT_EQ(keychain->items().value(QStringLiteral("contacts_v1")), QStringLiteral("[]"));
}

TEST_F(SecureStoreTest, SaveContactsWritesCompactJsonBumpsAndCountsABackupChange)
{
    const quint64 revision0 = store().contactsRevision().value();
    // Bo comes before the empty name on purpose: saveContacts keeps the order it is given, while
    // upsertContact sorts.
    run(store().saveContacts({contact("Bo", "cv1b", true), contact("", "cv1a")}));
    // The full text is compared, so the order of the fields and the absence of spaces are part of
    // the stored format.
    EXPECT_EQ(keychain->items().value(QStringLiteral("contacts_v1")),
              QStringLiteral(R"([{"name":"Bo","address":"cv1b","isFavorite":true},)"
                             R"({"name":"","address":"cv1a","isFavorite":false}])"));
    EXPECT_EQ(store().contactsRevision().value(), revision0 + 1);
    // One save counts as one change, however many contacts it carries.
    EXPECT_EQ(corvane::AppFlags::backupChangeCount(), 1);
    EXPECT_EQ(run(store().loadContacts()).at(0), contact("Bo", "cv1b", true));
}

TEST_F(SecureStoreTest, UpsertReplacesEveryEntryOfTheAddressAndSortsIgnoringCase)
{
    // Two entries share cv1x. The upsert has to drop both and add one, so three entries become
    // two.
    run(store().saveContacts({contact("Old", "cv1x"), contact("Zed", "cv1z"), contact("Older", "cv1x")}));
    run(store().upsertContact(contact("New", "cv1x", true)));
    const QList<Contact> contacts = run(store().loadContacts());
    ASSERT_EQ(contacts.size(), 2);
    EXPECT_EQ(contacts.at(0), contact("New", "cv1x", true));

    run(store().upsertContact(contact("Bob", "cv1b")));
    run(store().upsertContact(contact("alice", "cv1a")));
    run(store().upsertContact(contact("", "cv1e")));
    // Lower-cased, this starts with U+00E9, which is above z at U+007A, so it sorts last; a sort
    // by language rules would put it near e.
    run(store().upsertContact(contact("Émile", "cv1m")));
    // Code-unit order after lower-casing: "" < "alice" < "bob" < "new" < "zed" < "émile".
    EXPECT_EQ(names(), (QStringList{"", "alice", "Bob", "New", "Zed", "Émile"}));
    // One write for saveContacts and one for each of the five upserts: 1 + 5 = 6.
    EXPECT_EQ(keychain->writesByKey.value(QStringLiteral("contacts_v1")), 6);
}

TEST_F(SecureStoreTest, UpdateContactsEditsInPlace)
{
    run(store().saveContacts({contact("Ann", "cv1a")}));
    // The callback edits the list through its reference and returns nothing; the store saves what
    // the list holds afterwards. Indexing element 0 is fine only because a contact was saved just
    // before.
    run(store().updateContacts([](QList<Contact> &list) { list[0] = list[0].copyWith(std::nullopt, true); }));
    EXPECT_TRUE(run(store().loadContacts()).at(0).isFavorite);
}

// The store has no lock of its own in the keychain: overlapping changes of one
// list (intake, the local API, a screen) must still all land.
TEST_F(SecureStoreTest, OverlappingListChangesLoseNothing)
{
    // Each keychain call becomes a point where another operation can step in. A change that read
    // its list, was suspended and then wrote without queueing would overwrite what others had
    // added meanwhile.
    keychain->yieldEachCall = true;
    int done = 0;
    // Takes the task by value, so the coroutine frame owns it. The lambda itself is a named local
    // that lives until the test ends, which keeps its captured references valid while the
    // coroutines are suspended.
    auto count = [&](QCoro::Task<void> task) -> QCoro::Task<void> {
        co_await std::move(task);
        ++done;
    };
    int started = 0;
    for (int i = 0; i < 20; ++i) {
        // Names run from n00 to n19, padded to two digits. The qPrintable pointers last until the
        // end of the statement, and contact has copied them into QStrings by then.
        count(store().upsertContact(contact(qPrintable(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'))),
                                            qPrintable(QStringLiteral("cv1c%1").arg(i)))));
        count(store().setAddressBlocked(QStringLiteral("cv1blocked%1").arg(i), true));
        started += 2;
    }
    for (int i = 0; i < 5; ++i) {
        count(pair(QStringLiteral("app%1").arg(i)));
        ++started;
    }
    count(store().updateContacts([](QList<Contact> &list) { list.append(Contact{"manual", "cv1manual"}); }));
    ++started;
    // The returned tasks were dropped, so the counter is the only sign that they ended: 20 × 2 + 5
    // + 1 = 46 operations.
    ASSERT_TRUE(testing_support::waitUntil([&] { return done == started; }, 20000));

    keychain->yieldEachCall = false;
    // The 20 upserted contacts plus the one appended by updateContacts.
    EXPECT_EQ(run(store().loadContacts()).size(), 21);
    EXPECT_EQ(run(store().loadBlockedAddresses()).size(), 20);
    EXPECT_EQ(run(store().loadIpcClients()).size(), 5);
    // Each of the 20 different addresses moves the revision once; none is announced twice or
    // skipped.
    EXPECT_EQ(store().blockedRevision().value(), 20u);
}

TEST_F(SecureStoreTest, AResetWaitsForListChangesUnderWay)
{
    keychain->yieldEachCall = true;
    bool upserted = false;
    // Named and kept alive until the end, because the coroutine uses the captures after it has
    // been suspended.
    auto upsert = [&]() -> QCoro::Task<void> {
        co_await store().upsertContact(contact("Ann", "cv1ann"));
        upserted = true;
    };
    // Starts at once and is suspended in its first keychain call, so the reset on the next line
    // arrives while the change is half done.
    auto running = upsert();
    run(store().resetCorrupted());
    // True as soon as the reset returns, although nobody waited for the upsert: the reset itself
    // had to wait for it.
    EXPECT_TRUE(upserted);
    EXPECT_TRUE(keychain->items().isEmpty()) << "the change landed before the reset, not after it";
}

TEST_F(SecureStoreTest, MalformedItemsNameTheItemNotTheContent)
{
    // The rows break different rules: text that is no JSON, an object in place of the list, a
    // number as an address, an object among the strings, and a client without name and pairedAt.
    // The word secret is planted in each value so that a message quoting the content gives itself
    // away.
    const struct { const char *key; const char *value; } cases[] = {
        {"contacts_v1", "secret-not-json"},
        {"contacts_v1", R"({"name":"secret"})"},
        {"contacts_v1", R"([{"name":"secret","address":7}])"},
        {"blocked_addresses_v1", R"(["cv1a",{"secret":1}])"},
        {"ipc_clients_v1", R"([{"token":"secret","app":"a"}])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Written straight into the keychain, because the store's own methods would not produce
        // such text.
        keychain->put(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        try {
            // The key decides which loader has to meet the broken item.
            if (QByteArray(c.key) == "contacts_v1")
                run(store().loadContacts());
            else if (QByteArray(c.key) == "blocked_addresses_v1")
                run(store().loadBlockedAddresses());
            else
                run(store().loadIpcClients());
            ADD_FAILURE() << "read succeeded";
        } catch (const platform::FormatException &e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.key))) << qPrintable(e.message());
            EXPECT_FALSE(e.message().contains(QStringLiteral("secret"))) << qPrintable(e.message());
        }
        EXPECT_EQ(keychain->items().value(QString::fromLatin1(c.key)), QString::fromLatin1(c.value))
            << "the item is neither repaired nor deleted";
        keychain->backend.failWith({});
    }
}

TEST_F(SecureStoreTest, KeychainFailuresReachTheCallerUnchanged)
{
    // Stored before the failure begins, so that the last check can show it came through the failed
    // operations.
    run(store().saveContacts({contact("Ann", "cv1a")}));
    keychain->backend.failWith(QStringLiteral("no_backend"), QStringLiteral("No keyring"));
    // The wrappers discard the results, so operations with different return types fit in one
    // array. The array outlives the loop, and with it the lambdas whose coroutines are running.
    const std::function<QCoro::Task<void>()> operations[] = {
        [&]() -> QCoro::Task<void> { co_await store().loadContacts(); },
        [&]() -> QCoro::Task<void> { co_await store().upsertContact(contact("B", "cv1b")); },
        [&]() -> QCoro::Task<void> { co_await store().setAddressBlocked(QStringLiteral("cv1b"), true); },
        [&]() -> QCoro::Task<void> { co_await store().addIpcClient(QStringLiteral("a"), QStringLiteral("A")); },
        [&]() -> QCoro::Task<void> { co_await store().removeIpcClient(QStringLiteral("t")); },
        [&]() -> QCoro::Task<void> { co_await store().contactAvatar(QStringLiteral("cv1a")); },
        [&]() -> QCoro::Task<void> { co_await store().savePin(QStringLiteral("1234")); },
        [&]() -> QCoro::Task<void> { co_await store().verifyPin(QStringLiteral("1234")); },
        [&]() -> QCoro::Task<void> { co_await store().resetCorrupted(); },
    };
    for (const auto &op : operations) {
        try {
            run(op());
            ADD_FAILURE() << "no error";
        } catch (const platform::PlatformException &e) {
            // Code and message are both compared: the store may neither wrap the error nor replace
            // its text.
            EXPECT_EQ(e.code(), QStringLiteral("no_backend"));
            EXPECT_EQ(e.message(), QStringLiteral("No keyring"));
        }
    }
    // A failed operation does not block the queue for the next one.
    keychain->backend.failWith({});
    run(store().upsertContact(contact("B", "cv1b")));
    // Ann from before the failure and B from the upsert that has just worked.
    EXPECT_EQ(run(store().loadContacts()).size(), 2);
}

// --- PINs ------------------------------------------------------------------------

// A PIN's items are replaced together: whichever write fails, the items are
// left exactly as they were (absent ones absent again), the PIN stored before
// still works, and the failure reaches the caller.
TEST_F(SecureStoreTest, APinSaveThatFailsPartWayPutsEveryItemBack)
{
    // failingWrite counts the keychain writes of the save under test. The rows take a main PIN as
    // salt, hash and length, in that order, and a duress PIN as starting with salt and hash.
    const struct {
        const char *what;
        bool duress;
        bool storedBefore;
        int failingWrite; // 1-based
    } cases[] = {
        {"main, salt", false, true, 1},   {"main, hash", false, true, 2},   {"main, length", false, true, 3},
        {"main, first PIN", false, false, 2}, {"duress, salt", true, true, 1}, {"duress, hash", true, true, 2},
        {"duress, first duress PIN", true, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each row a fresh store and keychain. TearDown goes first because GoogleTest has
        // already run SetUp, and GoogleTest's own TearDown closes the last round.
        TearDown();
        SetUp();
        if (c.storedBefore) {
            run(store().savePin(QStringLiteral("1234")));
            if (c.duress)
                run(store().saveDuressPin(QStringLiteral("9999")));
        } else if (c.duress) {
            // A first duress PIN is tried on top of an existing main PIN, whose items must also
            // come through untouched.
            run(store().savePin(QStringLiteral("1234")));
        }
        // Taken after the preparation and before the hook is set, so it holds exactly what a
        // failed save has to restore.
        const QMap<QString, QString> before = keychain->items();
        int writes = 0;
        // Throws only on the one matching write. The writes that put the old items back come
        // later, have higher numbers and go through; with >= in place of == the restoring would
        // fail as well. The hook refers to locals of this round, so it is removed before the round
        // ends.
        keychain->beforeWrite = [&](const QString &) {
            if (++writes == c.failingWrite)
                throw platform::PlatformException(QStringLiteral("io"), QStringLiteral("Disk full"));
        };
        try {
            // Six digits against the earlier four, so a length left over from the failed save
            // would show up as 6 in pinLength.
            run(c.duress ? store().saveDuressPin(QStringLiteral("555555")) : store().savePin(QStringLiteral("555555")));
            ADD_FAILURE() << "no error";
        } catch (const platform::PlatformException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Disk full"));
        }
        // Comparing the whole maps also catches an item that was absent before and now exists.
        EXPECT_EQ(keychain->items(), before);
        if (c.storedBefore)
            EXPECT_TRUE(run(c.duress ? store().verifyDuressPin(QStringLiteral("9999"))
                                     : store().verifyPin(QStringLiteral("1234"))));
        // In the row without any earlier PIN, 4 is what pinLength answers when none is stored.
        EXPECT_EQ(run(store().pinLength()), 4);

        // The keychain works again: the same save goes through.
        keychain->beforeWrite = nullptr;
        // Shows that the failure left nothing behind that stops a later save.
        run(c.duress ? store().saveDuressPin(QStringLiteral("555555")) : store().savePin(QStringLiteral("555555")));
        EXPECT_TRUE(run(c.duress ? store().verifyDuressPin(QStringLiteral("555555"))
                                 : store().verifyPin(QStringLiteral("555555"))));
    }
}

// --- blocked addresses ------------------------------------------------------------

TEST_F(SecureStoreTest, BlockingWritesOnlyWhenTheListChanges)
{
    run(store().setAddressBlocked(QStringLiteral("cv1a"), true));
    run(store().setAddressBlocked(QStringLiteral("cv1a"), true));
    // The second call finds the address already listed, so it neither writes nor moves the
    // revision. Unblocking the unlisted cv1z below has to be just as quiet.
    EXPECT_EQ(keychain->writesByKey.value(QStringLiteral("blocked_addresses_v1")), 1);
    EXPECT_EQ(store().blockedRevision().value(), 1u);
    run(store().setAddressBlocked(QStringLiteral("cv1z"), false));
    EXPECT_EQ(keychain->writesByKey.value(QStringLiteral("blocked_addresses_v1")), 1);

    run(store().setAddressBlocked(QStringLiteral("cv1b"), true));
    EXPECT_EQ(keychain->items().value(QStringLiteral("blocked_addresses_v1")), QStringLiteral(R"(["cv1a","cv1b"])"));
    EXPECT_TRUE(run(store().isBlocked(QStringLiteral("cv1a"))));
    EXPECT_FALSE(run(store().isBlocked(QStringLiteral("CV1A")))) << "exact comparison";
    run(store().setAddressBlocked(QStringLiteral("cv1a"), false));
    EXPECT_EQ(run(store().loadBlockedAddresses()), QStringList{QStringLiteral("cv1b")});
    // Three real changes: cv1a blocked, cv1b blocked, cv1a unblocked.
    EXPECT_EQ(store().blockedRevision().value(), 3u);
}

// --- paired applications ------------------------------------------------------------

TEST_F(SecureStoreTest, PairingAgainReplacesTheRecordAndKeepsTheAvatar)
{
    // A fixed clock makes pairedAt predictable in the exact text compared below.
    clock.setNow(1'700'000'000'123);
    const IpcClient first = run(store().addIpcClient(QStringLiteral("com.example.talk"), QStringLiteral("Talk")));
    // 32 bytes make eleven Base64 groups of four characters, the last one padded with a single =,
    // so 44 in all.
    EXPECT_EQ(first.token.size(), 44);
    EXPECT_TRUE(platform::tryDecodeBase64(first.token.toLatin1(), platform::Base64Alphabet::urlSafe));
    EXPECT_EQ(platform::decodeBase64(first.token.toLatin1(), platform::Base64Alphabet::urlSafe).size(), 32);
    EXPECT_EQ(keychain->items().value(QStringLiteral("ipc_clients_v1")),
              QStringLiteral(R"([{"token":"%1","app":"com.example.talk","name":"Talk","pairedAt":1700000000123}])")
                  .arg(first.token));

    run(store().saveClientAvatar(QStringLiteral("com.example.talk"), QByteArray("png")));
    const quint64 revision0 = store().linkedAppsRevision().value();
    // The same application id replaces the earlier record instead of adding one. The old token
    // leaves the list, while the avatar stays because its key is built from the id and not from
    // the token.
    const IpcClient second = run(store().addIpcClient(QStringLiteral("com.example.talk"), QStringLiteral("Talk 2")));
    EXPECT_NE(second.token, first.token);
    const QList<IpcClient> clients = run(store().loadIpcClients());
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients.at(0).name, QStringLiteral("Talk 2"));
    EXPECT_EQ(keychain->items().value(QStringLiteral("client_avatar_com.example.talk")), QStringLiteral("cG5n"));
    // revision0 was read after the avatar had been saved, so only the second pairing is counted
    // here.
    EXPECT_EQ(store().linkedAppsRevision().value(), revision0 + 1);
}

TEST_F(SecureStoreTest, RemovingAClientDeletesItsAvatar)
{
    const IpcClient a = run(store().addIpcClient(QStringLiteral("app.a"), QStringLiteral("A")));
    run(store().addIpcClient(QStringLiteral("app.b"), QStringLiteral("B")));
    run(store().saveClientAvatar(QStringLiteral("app.a"), QByteArray("a")));
    run(store().saveClientAvatar(QStringLiteral("app.b"), QByteArray("b")));

    // An unknown token removes nothing, yet the list is rewritten and the revision moves once. For
    // a known token the avatar goes as well, and the revision moves twice.
    const struct { QString token; int listed; quint64 moves; bool avatarA; } steps[] = {
        {QStringLiteral("unknown"), 2, 1, true},
        {a.token, 1, 2, false},
    };
    for (const auto &s : steps) {
        const int writes0 = keychain->writesByKey.value(QStringLiteral("ipc_clients_v1"));
        const quint64 revision0 = store().linkedAppsRevision().value();
        run(store().removeIpcClient(s.token));
        EXPECT_EQ(keychain->writesByKey.value(QStringLiteral("ipc_clients_v1")), writes0 + 1) << "always rewritten";
        EXPECT_EQ(run(store().loadIpcClients()).size(), s.listed);
        EXPECT_EQ(store().linkedAppsRevision().value(), revision0 + s.moves);
        EXPECT_EQ(keychain->items().contains(QStringLiteral("client_avatar_app.a")), s.avatarA);
        EXPECT_EQ(run(store().clientAvatar(QStringLiteral("app.a"))).has_value(), s.avatarA);
    }
    // Removing one application must leave the avatar of the other in place.
    EXPECT_EQ(run(store().clientAvatar(QStringLiteral("app.b"))), QByteArray("b"));
}

// --- avatars ------------------------------------------------------------------------

TEST_F(SecureStoreTest, AvatarsAreReadOnceIncludingAbsence)
{
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1a"))), std::nullopt);
    // Counted after the first lookup, so that any further read of the keychain shows up as a
    // difference.
    const int reads = keychain->reads;
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1a"))), std::nullopt);
    EXPECT_EQ(keychain->reads, reads) << "a remembered absence";

    // Written behind the store's back: the cache still answers.
    keychain->put(QStringLiteral("contact_avatar_cv1a"), QStringLiteral("AAE="));
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1a"))), std::nullopt);

    const quint64 revision0 = store().contactsRevision().value();
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    run(store().saveContactAvatar(QStringLiteral("cv1a"), QByteArray("\x00\x01", 2)));
    EXPECT_EQ(keychain->items().value(QStringLiteral("contact_avatar_cv1a")), QStringLiteral("AAE="));
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1a"))), QByteArray("\x00\x01", 2));
    // Takes the full item key and the revision to move, unlike contactAvatar, which takes the bare
    // address.
    run(store().deleteAvatar(QStringLiteral("contact_avatar_cv1a"), store().contactsRevision()));
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1a"))), std::nullopt);
    EXPECT_EQ(store().contactsRevision().value(), revision0 + 2);
    // No read since the first lookup: the save and the delete both left the cache with the right
    // answer.
    EXPECT_EQ(keychain->reads, reads);

    keychain->put(QStringLiteral("contact_avatar_cv1a"), QStringLiteral("AAE="));
    run(store().resetCorrupted());
    EXPECT_TRUE(keychain->items().isEmpty());
    // Put back after the reset had deleted it. The cache last remembered an absence, so only an
    // emptied cache can find this item.
    keychain->put(QStringLiteral("contact_avatar_cv1a"), QStringLiteral("AAE="));
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1a"))), QByteArray("\x00\x01", 2)) << "reset empties the cache";
}

TEST_F(SecureStoreTest, MalformedAvatarFailsAndIsNotCached)
{
    // Padding in the middle of the text makes this invalid Base64.
    keychain->put(QStringLiteral("contact_avatar_cv1a"), QStringLiteral("A=A="));
    EXPECT_THROW(run(store().contactAvatar(QStringLiteral("cv1a"))), platform::FormatException);
    keychain->put(QStringLiteral("contact_avatar_cv1a"), QStringLiteral("AAE="));
    // The failed read must leave neither a value nor an absence in the cache, or the repaired item
    // would stay hidden.
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1a"))), QByteArray("\x00\x01", 2));
}

// The read fetches the old value, then waits at a gate until the save has
// ended: without the store's guard it would put the old value back into the
// cache over the new one.
TEST_F(SecureStoreTest, AReadOverlappingASaveDoesNotCacheWhatItSaw)
{
    keychain->put(QStringLiteral("contact_avatar_cv1a"), QStringLiteral("b2xk")); // "old"
    QPromise<void> gate;
    gate.start();
    keychain->readGate = gate.future();
    std::optional<QByteArray> seen;
    bool readDone = false;
    // The returned task is dropped, but the read has already started and waits at the gate; it
    // reports through the two locals.
    readAvatarInto(QStringLiteral("cv1a"), &seen, &readDone);
    // The save has to finish while the read is held, so it must not wait for that read.
    run(store().saveContactAvatar(QStringLiteral("cv1a"), QByteArray("new")));
    EXPECT_FALSE(readDone) << "the read must still be held";
    gate.finish();
    ASSERT_TRUE(testing_support::waitUntil([&] { return readDone; }));
    // The held read still hands its caller the value it fetched; the next lookup must answer with
    // the new one.
    EXPECT_EQ(seen, QByteArray("old"));
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1a"))), QByteArray("new"));
}

} // namespace
