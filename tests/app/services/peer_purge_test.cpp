/*
 * Runs purgePeers over a test keychain and the chat store, with a recording archive that shows
 * which addresses were deleted and in what order. A test seeds contacts, and in one case a chat
 * and an avatar, then purges and reads back the stores and counters. Revisions are compared with
 * values read after the seeding, because saving contacts and messages may move them as well.
 */
#include "app/services/peer_purge.h"

#include "app/crypto/test_identities.h"
#include "app/services/app_flags.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "vault_test_support.h"

using corvane::ChatStore;
using corvane::Contact;
using corvane::SecureStore;
using vault_test::run;

namespace {

// Accepts messages without keeping them and records only deletions, so the list shows both the
// order of the calls and any repeat.
class DeletedPeers final : public corvane::ChatArchive {
public:
    QStringList deleted;
    QCoro::Task<bool> appendMessage(QString, corvane::ChatMessage) override { co_return true; }
    QCoro::Task<bool> appendMessages(QString, QList<corvane::ChatMessage>, bool) override { co_return true; }
    QCoro::Task<void> removeMessages(QString, QList<corvane::ChatMessage>) override { co_return; }
    QCoro::Task<void> deletePeer(QString peer) override
    {
        deleted.append(peer);
        co_return;
    }
};

class PeerPurgeTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        ChatStore::setArchive(&archive);
    }
    DeletedPeers archive;
    const QString ann = test_identities::alice().address();
    const QString bob = test_identities::bob().address();
    const QString carol = test_identities::carol().address();
};

TEST_F(PeerPurgeTest, ForgetsEachAddressOnceWhetherOrNotAnythingWasKnown)
{
    run(store().saveContacts({Contact{"Ann", ann}, Contact{"Bob", bob}, Contact{"Carol", carol}}));
    run(ChatStore::instance().addOutgoing(QStringLiteral("ARMOR to bob"), bob, QStringLiteral("hi")));
    run(store().saveContactAvatar(bob, QByteArray("png")));
    // In no contact, chat or avatar, yet it has to pass through the same deletions as bob.
    const QString stranger = QStringLiteral("cv1nobody");
    const quint64 chatRevision = ChatStore::instance().revision().value();
    const quint64 contactsRevision = store().contactsRevision().value();
    const qint64 backups = corvane::AppFlags::backupChangeCount();

    // Three entries but two distinct addresses: the second bob must add neither an archive call
    // nor a counter step.
    run(corvane::purgePeers({bob, stranger, bob}));

    EXPECT_EQ(archive.deleted, (QStringList{bob, stranger}));
    QStringList kept;
    for (const Contact &contact : run(store().loadContacts()))
        kept.append(contact.name);
    EXPECT_EQ(kept, (QStringList{"Ann", "Carol"}));
    EXPECT_TRUE(run(ChatStore::instance().messages(bob)).isEmpty());
    EXPECT_FALSE(keychain->items().contains(SecureStore::kContactAvatarPrefix + bob));
    EXPECT_FALSE(run(store().contactAvatar(bob)).has_value());
    // Contacts saved once, then one chat deletion and one avatar deletion
    // per address.
    EXPECT_EQ(store().contactsRevision().value(), contactsRevision + 3);
    // One step for bob and one for the stranger, although the stranger had no chat to lose.
    EXPECT_EQ(ChatStore::instance().revision().value(), chatRevision + 2);
    EXPECT_EQ(corvane::AppFlags::backupChangeCount(), backups + 3);
}

TEST_F(PeerPurgeTest, AnAddressThatIsNoContactLeavesTheContactListUnwritten)
{
    run(store().saveContacts({Contact{"Ann", ann}}));
    const int contactWrites = keychain->writesByKey.value(SecureStore::kContacts);
    const quint64 contactsRevision = store().contactsRevision().value();
    run(corvane::purgePeers({carol}));
    // Writes are counted instead of comparing contents, since saving the same list again would
    // leave the contents equal.
    EXPECT_EQ(keychain->writesByKey.value(SecureStore::kContacts), contactWrites);
    EXPECT_EQ(store().contactsRevision().value(), contactsRevision + 1) << "the avatar deletion still counts";
    EXPECT_EQ(archive.deleted, QStringList{carol});
}

TEST_F(PeerPurgeTest, StopsAtTheFirstFailingStep)
{
    run(store().saveContacts({Contact{"Bob", bob}, Contact{"Carol", carol}}));
    // Only the chat index refuses writes, so the contact list is still saved and the failure falls
    // into bob's chat deletion.
    keychain->beforeWrite = [](const QString &key) {
        if (key == ChatStore::kIndexKey)
            throw platform::PlatformException(QStringLiteral("keychain"), QStringLiteral("Simulated keychain failure"));
    };
    EXPECT_THROW(run(corvane::purgePeers({bob, carol})), platform::PlatformException);
    // Carol is gone from the contacts too, because the list is saved once for all addresses before
    // the steps for each address begin.
    EXPECT_TRUE(run(store().loadContacts()).isEmpty()) << "what was deleted stays deleted";
    // Bob reached the archive before the index write failed; the exception ended the run before
    // carol's turn.
    EXPECT_EQ(archive.deleted, QStringList{bob});
}

} // namespace
