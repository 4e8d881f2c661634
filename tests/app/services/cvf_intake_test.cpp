/*
 * Tests how received envelopes and .cvf files enter the chat history. Intake opens the item, works
 * out which chat it belongs to, applies the block list and the contacts-only setting, stores the
 * message, may add a contact and may start a name query to the paired side. The tests compare what
 * each step left in the stores, the keychain, the archive folder and the list of queries. Because
 * name queries run on their own after intake has returned, the fixture lets the event loop turn
 * before it reads them. Repeats are recognised by a digest kept in the chat index, and several
 * tests depend on that memory.
 */
#include "app/services/cvf_intake.h"

#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/envelope_parse.h"
#include "app/crypto/primitives.h"
#include "app/crypto/test_identities.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/chat_store_internal.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"
#include "platform/core/codecs.h"
#include "vault_test_support.h"

#include <QDirIterator>
#include <QFile>

using corvane::AppFlags;
using corvane::ArchiveStore;
using corvane::ChatIntakeResult;
using corvane::ChatMessage;
using corvane::ChatStore;
using corvane::Contact;
using corvane::CvfInfo;
using corvane::IdentityKeys;
using test_identities::alice;
using test_identities::bob;
using test_identities::carol;
using vault_test::run;

namespace {

// An envelope as any sender could seal it, with a payload of the test's
// choosing: slots for `slotOwners` and the sender, the recipient list
// written as given (it may hold anything, as a crafted one would).
QString sealCrafted(const IdentityKeys &sender, const QList<IdentityKeys> &slotOwners,
                    const std::optional<QStringList> &listed, const QString &text)
{
    // Built by hand because the normal sealing function takes a recipient address, while these
    // tests need lists that don't match the slots or hold no address at all.
    QByteArray payload;
    // The first byte tells whether a recipient list follows. An absent list and an empty one are
    // thus different payloads: 0x00, or 0x02 followed by a count of zero.
    payload.append(char(listed ? 0x02 : 0x00));
    const quint64 sentMs = 1'765'000'000'000;
    // Writes the time as eight bytes, highest first: i = 7 shifts by 56 bits, i = 0 by none.
    for (int i = 7; i >= 0; --i)
        payload.append(char((sentMs >> (8 * i)) & 0xff));
    if (listed) {
        // The count and each entry's length take one byte, so the helper suits lists of up to 255
        // entries of up to 255 bytes each.
        payload.append(char(listed->size()));
        for (const QString &entry : *listed) {
            const QByteArray bytes = entry.toUtf8();
            payload.append(char(bytes.size()));
            payload.append(bytes);
        }
    }
    // The text has no length of its own; it runs to the end of the payload.
    payload.append(text.toUtf8());

    QList<QByteArray> slotKeys;
    for (const IdentityKeys &owner : slotOwners)
        slotKeys.append(owner.x25519Public());
    // The sender gets a slot too, so Alice can open an envelope of her own even when `slotOwners`
    // is empty.
    slotKeys.append(sender.x25519Public());
    // The payload is encrypted once under this random key, and each slot wraps the same key for
    // one owner. Sealing the same text twice therefore gives different envelopes.
    const QByteArray contentKey = corvane::randomBytes(32);
    const corvane::WrappedKeySlots wrapped = corvane::wrapKeySlotsNow(contentKey, slotKeys, sender);
    const QByteArray nonce = corvane::randomBytes(corvane::kAeadNonceBytes);
    // The order is fixed: leading byte, sender key, ephemeral key, slot count, slots, nonce,
    // ciphertext. The count lets a reader find where the nonce begins.
    QByteArray envelope;
    envelope.append(char(2));
    envelope.append(sender.x25519Public());
    envelope.append(wrapped.ephPub);
    envelope.append(char(wrapped.slots.size()));
    for (const QByteArray &slot : wrapped.slots)
        envelope.append(slot);
    envelope.append(nonce);
    envelope.append(corvane::xchacha20Poly1305Seal(contentKey, nonce, payload));
    return QLatin1String(corvane::kArmorBegin) + QLatin1Char('\n')
        + QString::fromLatin1(platform::encodeBase64(envelope)) + QLatin1Char('\n')
        + QLatin1String(corvane::kArmorEnd);
}

// Runs as Alice on the stores of VaultTest, with her identity saved and the archive opened. Name
// queries are caught at the paired-event sink, so no paired device is needed.
class IntakeTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the stores used in the next lines are its work.
        VaultTest::SetUp();
        run(store().saveIdentity(alice(), {}));
        run(ArchiveStore::instance().init(alice()));
        corvane::LocalApiService::instance().setPairedEventSink(
            [this](const QString &event, const platform::Json &params) {
                // The sink gets other events too; only "who" is a name query, and its address is
                // what the tests compare.
                if (event == QStringLiteral("who"))
                    queried.append(QString::fromStdString(params.value("address", std::string())));
            });
    }

    void TearDown() override
    {
        queries(); // the last name queries end before their stores go
        VaultTest::TearDown();
    }

    QString own() const { return alice().address(); }
    ChatStore &chats() { return ChatStore::instance(); }
    QList<Contact> contacts() { return run(store().loadContacts()); }
    // One string per contact, `address` or `address:name`, so that a single list comparison covers
    // number, order and names.
    QStringList contactAddresses()
    {
        QStringList out;
        for (const Contact &contact : contacts())
            out.append(contact.address + (contact.name.isEmpty() ? QString() : QLatin1Char(':') + contact.name));
        return out;
    }
    // The name queries started so far; they run on their own, so give them
    // a few turns of the loop to finish.
    QStringList queries()
    {
        // The condition never becomes true, so this always runs the loop for the full limit. That
        // is needed to show that no further query arrives, which a wait for a certain count could
        // not.
        testing_support::waitUntil([] { return false; }, 30);
        // The list grows over the whole test and is not emptied here; a test that wants only new
        // queries must clear it.
        return queried;
    }
    QString archiveRoot() { return run(ArchiveStore::instance().root()); }
    // Hidden files are included, so leftovers can't go unnoticed, and sorting makes the result
    // independent of the order on disk.
    QStringList filesUnder(const QString &folder)
    {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(folder).relativeFilePath(it.next()));
        out.sort();
        return out;
    }

    QString sealFrom(const IdentityKeys &sender, const QString &recipient, const QString &text)
    {
        return corvane::encryptEnvelopeNow(text, recipient, sender);
    }

    // Leaves both the plain input and the .cvf in the test folder and returns the path of the
    // latter. Tests that list the whole folder will see both.
    QString sealFile(const IdentityKeys &sender, const QStringList &recipients, const QString &name = "photo.jpg")
    {
        const QString input = dir.filePath(name);
        QFile file(input);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and this function has
        // to return a string.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(corvane::randomBytes(3000));
        file.close();
        const QString output = dir.filePath(name + QStringLiteral(".cvf"));
        run(corvane::encryptCvf(input, std::nullopt, output, recipients, sender));
        return output;
    }

    // Addresses from the "who" events in order of arrival, with repeats kept.
    QStringList queried;
};

// --- routing ----------------------------------------------------------------------------

TEST_F(IntakeTest, RoutingFollowsSenderAndTheOneOtherRecipient)
{
    const QString a = own();
    const QString b = bob().address();
    const QString c = carol().address();
    // An item from someone else goes to its sender, whatever the list says. An own item goes to
    // the one listed recipient if that is a valid address, matched without regard to case and
    // returned in lower case. In the other own rows, such as no list, two recipients, a path or a
    // changed last character, the own address is the peer: the notes chat.
    struct Case {
        const char *what;
        QString sender;
        std::optional<QStringList> recipients;
        QString peer;
    } cases[] = {
        {"stranger, any list", b, QStringList{a, c, b}, b},
        {"stranger, no list", b, std::nullopt, b},
        {"own to one", a, QStringList{c}, c},
        {"own to one in upper case", a, QStringList{c.toUpper()}, c},
        {"own to nobody listed", a, std::nullopt, a},
        {"own to an empty list", a, QStringList{}, a},
        {"own to two", a, QStringList{b, c}, a},
        {"own to itself", a, QStringList{a}, a},
        {"own to itself in upper case", a, QStringList{a.toUpper()}, a},
        {"own to a path", a, QStringList{QStringLiteral("../../x")}, a},
        {"own to a folder name", a, QStringList{QStringLiteral("..")}, a},
        {"own to mixed case", a, QStringList{c.left(10).toUpper() + c.mid(10)}, c},
        {"own to a broken checksum", a, QStringList{c.chopped(1) + (c.endsWith(u'q') ? QLatin1Char('p') : QLatin1Char('q'))}, a},
        {"own to a bare prefix", a, QStringList{QStringLiteral("cv1")}, a},
        {"own to an empty entry", a, QStringList{QString()}, a},
    };
    // For example, a list holding only Carol's address in upper case returns her normal lower-case
    // address, so both spellings end in one chat.
    for (const Case &test : cases)
        EXPECT_EQ(corvane::routeIntakePeer(a, test.recipients, test.sender), test.peer) << test.what;
}

// Each envelope goes into a fresh history; what it left behind is checked
// against the row.
TEST_F(IntakeTest, EnvelopesAreFiledCheckedAndAskedAbout)
{
    const QString a = own();
    const QString b = bob().address();
    const QString c = carol().address();
    const QString blank = QString();
    // `unknown` is a refusal by the contacts-only setting, `blocked` one by the block list; each
    // arrives as its own exception type.
    enum class Outcome { stored, unknown, blocked };
    struct Case {
        const char *what;
        // A function, so that the envelope is sealed only when its row runs.
        std::function<QString()> seal;
        bool contactsOnly;
        QList<Contact> contactsBefore;
        QStringList blocked;
        Outcome outcome;
        QString peer;
        bool outgoing;
        QStringList contactsAfter;
        // Addresses expected to be asked for a name: the peer of a stored item if it has no name
        // yet and is not the own address. Refused items ask nothing.
        QStringList queries;
    };
    // The rows also fix which rule wins. A block holds even for a contact, an unnamed contact
    // passes the contacts-only check and is still asked for a name, and own envelopes skip both
    // checks even with the own address blocked. Only sending to somebody creates a contact;
    // receiving from a stranger does not.
    const Case cases[] = {
        {"a stranger's envelope to three recipients",
         [&] { return sealCrafted(bob(), {alice(), carol()}, QStringList{a, c, QStringLiteral("cv1other")}, "hi"); },
         false, {}, {}, Outcome::stored, b, false, {}, {b}},
        {"own envelope to one other person", [&] { return sealFrom(alice(), c, "to carol"); },
         false, {}, {}, Outcome::stored, c, true, {c}, {c}},
        {"own envelope to a person already a contact", [&] { return sealFrom(alice(), c, "to carol"); },
         false, {Contact{"Carol", c}}, {}, Outcome::stored, c, true, {c + ":Carol"}, {}},
        {"own envelope to nobody else", [&] { return sealCrafted(alice(), {}, std::nullopt, "note"); },
         false, {}, {}, Outcome::stored, a, true, {}, {}},
        {"own envelope to two others", [&] { return sealCrafted(alice(), {bob(), carol()}, QStringList{b, c}, "two"); },
         false, {}, {}, Outcome::stored, a, true, {}, {}},
        {"contacts-only, a contact without a name", [&] { return sealFrom(bob(), a, "hello"); },
         true, {Contact{blank, b}}, {}, Outcome::stored, b, false, {b}, {b}},
        {"contacts-only, a stranger", [&] { return sealFrom(bob(), a, "hello"); },
         true, {Contact{"Carol", c}}, {}, Outcome::unknown, {}, false, {c + ":Carol"}, {}},
        {"contacts-only, a blocked contact", [&] { return sealFrom(bob(), a, "hello"); },
         true, {Contact{"Bob", b}}, {b}, Outcome::blocked, {}, false, {b + ":Bob"}, {}},
        {"blocked without contacts-only", [&] { return sealFrom(bob(), a, "hello"); },
         false, {}, {b}, Outcome::blocked, {}, false, {}, {}},
        {"contacts-only, own envelope", [&] { return sealFrom(alice(), c, "mine"); },
         true, {}, {a}, Outcome::stored, c, true, {c}, {c}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // All three possible chats are emptied, so the count of one message and the check for no
        // messages speak of this row alone.
        run(chats().deleteChat(a));
        run(chats().deleteChat(b));
        run(chats().deleteChat(c));
        run(store().saveContacts(test.contactsBefore));
        // Blocks live in the store, not in the row, so those of the previous row have to be lifted
        // before the new ones are set.
        for (const QString &address : run(store().loadBlockedAddresses()))
            run(store().setAddressBlocked(address, false));
        for (const QString &address : test.blocked)
            run(store().setAddressBlocked(address, true));
        AppFlags::setContactsOnlyIntake(test.contactsOnly);
        // Waits for queries that are still running and only then clears the list; in the other
        // order a late one would be counted for this row.
        queries();
        queried.clear();

        // Sealed outside the try block, so an exception caught below can only come from intake or
        // the checks after it.
        const QString armored = test.seal();
        try {
            const corvane::EnvelopeIntake intake = run(corvane::intakeIncomingEnvelope(armored, alice()));
            // Reached only if intake did not throw, so a row that expects a refusal fails here.
            ASSERT_EQ(test.outcome, Outcome::stored);
            EXPECT_EQ(intake.result.peer, test.peer);
            EXPECT_TRUE(intake.result.isNew);
            const QList<ChatMessage> messages = run(chats().messages(test.peer));
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].id, intake.result.messageId);
            EXPECT_EQ(messages[0].outgoing, test.outgoing);
            EXPECT_EQ(messages[0].text, intake.content.text);
            // The armored text is kept exactly as it came in.
            EXPECT_EQ(messages[0].armored, armored);
        } catch (const corvane::UnknownSenderException &e) {
            EXPECT_EQ(test.outcome, Outcome::unknown);
            // Bob is the sender in every row that is refused, hence the fixed address.
            EXPECT_EQ(e.message(), QStringLiteral("UnknownSenderException(%1)").arg(b));
        } catch (const corvane::SenderBlockedException &e) {
            EXPECT_EQ(test.outcome, Outcome::blocked);
            EXPECT_EQ(e.message(), QStringLiteral("SenderBlockedException(%1)").arg(b));
        }
        if (test.outcome != Outcome::stored) {
            // Asks about all chats, not just the sender's, so a message filed in the wrong place
            // would show as well.
            EXPECT_FALSE(run(chats().hasAnyMessages()));
        }
        EXPECT_EQ(contactAddresses(), test.contactsAfter);
        EXPECT_EQ(queries(), test.queries);
    }
}

// Walks one envelope through its memory: stored once, recognised in another wrapping, stored again
// after deletion, and stored again once its digest has been pushed out.
TEST_F(IntakeTest, ARepeatIsRecognisedUntilItsMessageOrMemoEntryIsGone)
{
    const QString c = carol().address();
    const QString armored = sealFrom(bob(), own(), QStringLiteral("again"));
    const ChatIntakeResult first = run(corvane::intakeIncomingEnvelope(armored, alice())).result;
    EXPECT_TRUE(first.isNew);
    // The first query must have arrived before the repeat is sent, or the later count of two could
    // not be assigned.
    ASSERT_TRUE(testing_support::waitUntil([&] { return queried.size() == 1; }));

    // Re-wrapped by a messenger, with words around it.
    QString rewrapped = armored;
    rewrapped.replace(QLatin1Char('\n'), QStringLiteral("\r\n  "));
    // Adds a break 40 characters after the start of the begin marker, in a place where the sealing
    // code put none. Recognition must therefore not depend on line breaks or blanks.
    rewrapped.insert(rewrapped.indexOf(QLatin1String(corvane::kArmorBegin)) + 40, QStringLiteral("\n "));
    // The write count and the revision are taken now, so that the repeat can be shown to have
    // changed nothing.
    const int writesBefore = keychain->writes;
    const quint64 revisionBefore = chats().revision().value();
    const ChatIntakeResult repeat =
        run(corvane::intakeIncomingEnvelope(QStringLiteral("look: ") + rewrapped + QStringLiteral(" (fwd)"), alice()))
            .result;
    // The repeat reports the id of the stored message, which lets a caller open it, and isNew
    // false.
    EXPECT_EQ(repeat, (ChatIntakeResult{first.peer, first.messageId, false}));
    EXPECT_EQ(keychain->writes, writesBefore);
    EXPECT_EQ(chats().revision().value(), revisionBefore);
    EXPECT_TRUE(testing_support::waitUntil([&] { return queried.size() == 2; })) << "a repeat still asks";

    // Deleted: stored again as new.
    run(chats().deleteMessage(first.peer, first.messageId));
    // The remembered digest alone is not enough: its message is gone, so the envelope counts as
    // new and gets another id.
    const ChatIntakeResult afterDelete = run(corvane::intakeIncomingEnvelope(armored, alice())).result;
    EXPECT_TRUE(afterDelete.isNew);
    EXPECT_NE(afterDelete.messageId, first.messageId);

    // Pushed out of the memo by 500 newer digests: stored again, beside the
    // message still there.
    const QString indexText = keychain->items().value(ChatStore::kIndexKey);
    // Edits the stored index directly, which is much quicker than taking in 500 real envelopes.
    auto index = corvane::chat_store_internal::Index::fromJson(platform::Json::parse(indexText.toStdString()));
    // Makes 500 different texts in the form of a digest, 64 hex digits with leading zeros; i = 255
    // gives 62 zeros and then ff.
    for (int i = 0; i < 500; ++i)
        index.rememberArmor(QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0')), c);
    keychain->put(ChatStore::kIndexKey, QString::fromStdString(index.toJson().dump()));
    const ChatIntakeResult afterMemo = run(corvane::intakeIncomingEnvelope(armored, alice())).result;
    EXPECT_TRUE(afterMemo.isNew);
    // The memo was the only thing that recognised the envelope, so the same text is now there
    // twice.
    EXPECT_EQ(run(chats().messages(first.peer)).size(), 2);
}

TEST_F(IntakeTest, AnEnvelopeThatDoesNotOpenStoresNothingEvenFromABlockedSender)
{
    // With the sender blocked, two refusals are possible. The AuthenticationFailure below shows
    // that opening comes first and the block list is consulted only for an envelope that opened.
    run(store().setAddressBlocked(bob().address(), true));
    // Alice has no slot in it, so her keys can't unwrap the content key.
    const QString foreign = sealFrom(bob(), carol().address(), QStringLiteral("not for alice"));
    EXPECT_THROW(run(corvane::intakeIncomingEnvelope(foreign, alice())), corvane::AuthenticationFailure);
    EXPECT_EQ(testing_support::errorOf<platform::FormatException>(
                  [&] { run(corvane::intakeIncomingEnvelope(QStringLiteral("no armor here"), alice())); }),
              QStringLiteral("Missing armor markers"));
    EXPECT_FALSE(run(chats().hasAnyMessages()));
}

// A recipient list is free text until it is checked, and the peer names both keychain keys and
// archive folders. This test makes sure that a path in the list reaches neither.
TEST_F(IntakeTest, AHostileOwnRecipientListLandsInTheNotesChatAndCreatesNothingOutside)
{
    const QString hostile = QStringLiteral("../../x");
    const QString armored = sealCrafted(alice(), {}, QStringList{hostile}, QStringLiteral("crafted"));
    const ChatIntakeResult envelope = run(corvane::intakeIncomingEnvelope(armored, alice())).result;
    EXPECT_EQ(envelope.peer, own());

    // The file itself is well formed; only the list that was read from it is swapped, since the
    // normal sealing function is given proper addresses.
    CvfInfo info = run(corvane::readCvfInfo(sealFile(alice(), {carol().address()}), alice()));
    info.to = QStringList{hostile};
    const ChatIntakeResult file = run(corvane::intakeIncomingCvf(info, own(), dir.filePath("photo.jpg.cvf")));
    EXPECT_EQ(file.peer, own());

    // The notes chat is Alice herself, so neither a contact nor a name query may come of it.
    EXPECT_TRUE(contacts().isEmpty());
    EXPECT_TRUE(queries().isEmpty());
    for (const QString &key : keychain->items().keys())
        EXPECT_FALSE(key.contains(QLatin1String(".."))) << qPrintable(key);
    // Under the whole temporary root: the two inputs, the preferences and
    // what the archive keeps for the notes chat, nothing named x.
    const QString root = archiveRoot();
    // Starts at the temporary root and not at the archive, so a file that escaped upwards through
    // `..` would be found within it.
    for (const QString &path : filesUnder(dir.path())) {
        EXPECT_FALSE(QFileInfo(path).fileName() == QLatin1String("x")) << qPrintable(path);
        const QString absolute = dir.filePath(path);
        if (absolute.startsWith(root + QLatin1Char('/'))) {
            // Allowed are files in the folder of the own address and files directly in the archive
            // root.
            EXPECT_TRUE(absolute.startsWith(root + QLatin1Char('/') + own() + QLatin1Char('/'))
                        || QFileInfo(absolute).path() == root)
                << qPrintable(path);
        }
    }
}

TEST_F(IntakeTest, OverlappingIntakesKeepBoth)
{
    // Makes the keychain calls give way to other tasks, so that the two intakes really interleave
    // between reading and writing.
    keychain->yieldEachCall = true;
    const QString first = sealFrom(bob(), own(), QStringLiteral("one"));
    const QString second = sealFrom(bob(), own(), QStringLiteral("two"));
    std::optional<corvane::EnvelopeIntake> a;
    std::optional<corvane::EnvelopeIntake> b;
    // The closures are named locals on purpose: a lambda coroutine reads its captures from the
    // closure object, which therefore has to live until the coroutine has ended.
    auto both = [&]() -> QCoro::Task<void> {
        auto takingA = [&]() -> QCoro::Task<void> { a = co_await corvane::intakeIncomingEnvelope(first, alice()); };
        auto takingB = [&]() -> QCoro::Task<void> { b = co_await corvane::intakeIncomingEnvelope(second, alice()); };
        // A QCoro task starts running when it is called, so both intakes are under way before the
        // first co_await.
        auto runningA = takingA();
        auto runningB = takingB();
        co_await std::move(runningA);
        co_await std::move(runningB);
    };
    run(both());
    ASSERT_TRUE(a && b);
    QStringList texts;
    for (const ChatMessage &m : run(chats().messages(bob().address())))
        texts.append(m.text);
    texts.sort(); // the envelopes open in workers, in either order
    EXPECT_EQ(texts, (QStringList{"one", "two"}));
    // Both digests are remembered, so both are recognised again.
    EXPECT_FALSE(run(corvane::intakeIncomingEnvelope(first, alice())).result.isNew);
    // If one intake had overwritten the other's index entry, one of the two envelopes would come
    // back as new.
    EXPECT_FALSE(run(corvane::intakeIncomingEnvelope(second, alice())).result.isNew);
}

// --- files ------------------------------------------------------------------------------

TEST_F(IntakeTest, AFileIsCopiedOnceAndAskedAboutOnce)
{
    const QString b = bob().address();
    const QString path = sealFile(bob(), {own()});
    // Read before intake, so that later comparisons are made against the bytes as they were handed
    // in.
    const QByteArray original = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const CvfInfo info = run(corvane::readCvfInfo(path, alice()));

    const ChatIntakeResult first = run(corvane::intakeIncomingCvf(info, own(), path));
    EXPECT_TRUE(first.isNew);
    EXPECT_EQ(first.peer, b);
    EXPECT_EQ(queries(), QStringList{b});
    const QList<ChatMessage> messages = run(chats().messages(b));
    ASSERT_EQ(messages.size(), 1);
    const ChatMessage &m = messages[0];
    EXPECT_FALSE(m.outgoing);
    EXPECT_EQ(m.fileName, info.name);
    EXPECT_EQ(m.fileSize, info.size);
    // A file message holds no armored text. Its armorSha is the SHA-256 of the whole .cvf in hex,
    // and by this a repeat is recognised.
    EXPECT_TRUE(m.armored.isEmpty());
    EXPECT_EQ(m.armorSha, QString::fromLatin1(corvane::sha256(original).toHex()));
    // Needed before the optional is dereferenced to find the copy.
    ASSERT_TRUE(m.cvfName);
    const QString copy = run(ArchiveStore::instance().resolveCvf(b, *m.cvfName));
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original);
    EXPECT_TRUE(QFile::exists(path)) << "the file handed in stays";

    // The same path again: intake returns the first message's id and must add neither a message
    // nor a second copy.
    const ChatIntakeResult again = run(corvane::intakeIncomingCvf(info, own(), path));
    EXPECT_EQ(again, (ChatIntakeResult{b, first.messageId, false}));
    EXPECT_EQ(run(chats().messages(b)).size(), 1);
    // One copy and the ledger, nothing else; a temporary file or a second copy would make the list
    // longer.
    EXPECT_EQ(filesUnder(archiveRoot() + QLatin1Char('/') + b),
              (QStringList{*m.cvfName, ArchiveStore::kLedgerName}));
    // `queried` still holds the first query, so one entry means that none was added. A repeated
    // envelope, by contrast, does ask again.
    EXPECT_EQ(queries(), QStringList{b}) << "a repeated file asks nothing";
}

TEST_F(IntakeTest, OwnFileToOnePersonMakesThemAContact)
{
    const QString c = carol().address();
    // Alice seals it herself, so the chat is decided by the one listed recipient, as with
    // envelopes.
    const QString path = sealFile(alice(), {c});
    const ChatIntakeResult result = run(corvane::intakeIncomingCvf(run(corvane::readCvfInfo(path, alice())), own(), path));
    EXPECT_EQ(result.peer, c);
    EXPECT_TRUE(run(chats().messages(c)).constFirst().outgoing);
    // Stored without a name, which is also why the query for Carol follows.
    EXPECT_EQ(contactAddresses(), QStringList{c});
    EXPECT_EQ(queries(), QStringList{c});
}

TEST_F(IntakeTest, AFileFromARefusedSenderIsNotEvenRead)
{
    AppFlags::setContactsOnlyIntake(true);
    const QString path = sealFile(bob(), {own()});
    // Read from the real file, so the sender is genuine and only the path given to intake below is
    // wrong.
    const CvfInfo info = run(corvane::readCvfInfo(path, alice()));
    // The path leads nowhere. Had intake touched the file before judging the sender, another error
    // would have come out in place of UnknownSenderException.
    EXPECT_THROW(run(corvane::intakeIncomingCvf(info, own(), dir.filePath("missing.cvf"))),
                 corvane::UnknownSenderException);
    EXPECT_TRUE(filesUnder(archiveRoot()).filter(QStringLiteral(".cvf")).isEmpty());
}

TEST_F(IntakeTest, AKeychainFailureAfterTheCopyLeavesNoFileBehind)
{
    const QString b = bob().address();
    const QString path = sealFile(bob(), {own()});
    const CvfInfo info = run(corvane::readCvfInfo(path, alice()));
    // Fails only writes of chat messages, which come after the file was copied to the archive.
    // That is the point at which a copy without a message could remain.
    keychain->beforeWrite = [](const QString &key) {
        if (key.startsWith(ChatStore::kMessagesPrefix))
            throw platform::PlatformException(QStringLiteral("keychain"), QStringLiteral("Simulated keychain failure"));
    };
    EXPECT_EQ(testing_support::errorOf<platform::PlatformException>(
                  [&] { run(corvane::intakeIncomingCvf(info, own(), path)); }),
              QStringLiteral("Simulated keychain failure"));
    // Neither the copy nor a ledger may be left in Bob's folder; a folder that does not exist
    // gives the same empty list.
    EXPECT_EQ(filesUnder(archiveRoot() + QLatin1Char('/') + b), QStringList{});
    // The name query belongs to a stored message, so a failed intake must not start one.
    EXPECT_TRUE(queries().isEmpty());
}

} // namespace
