// The keychain store against the desktop's real Secret Service. scripts/test
// runs every test inside a private D-Bus session with a throw-away unlocked
// keyring; without a session bus there is nothing to talk to, so this skips.
#include "app/services/secure_store.h"

#include "app/crypto/bip39.h"
#include "app/services/app_flags.h"
#include "vault_test_support.h"

#include <QUuid>


using corvane::Contact;
using vault_test::run;

namespace {

using SecureStoreKeyringTest = vault_test::KeyringTest;

TEST_F(SecureStoreKeyringTest, WritesReadsAndDeletesTheStoreItems)
{
    const QStringList words = corvane::generateMnemonic();
    const auto keys = corvane::identityKeysFromSeed(corvane::mnemonicToSeed(words));
    run(store().saveIdentity(keys, words));
    run(store().upsertContact(Contact{QStringLiteral("Ann"), QStringLiteral("cv1ann")}));
    run(store().setAddressBlocked(QStringLiteral("cv1spam"), true));
    const auto client = run(store().addIpcClient(QStringLiteral("com.example.talk"), QStringLiteral("Talk")));
    run(store().saveContactAvatar(QStringLiteral("cv1ann"), QByteArray("\x89PNG", 4)));
    run(store().savePin(QStringLiteral("482916")));

    // A fresh instance has no cache: everything comes from the keyring.
    corvane::SecureStore::resetInstance();
    EXPECT_EQ(run(store().loadKeyPair()), keys);
    EXPECT_EQ(run(store().loadMnemonic()), words);
    EXPECT_EQ(run(store().loadContacts()), QList<Contact>{(Contact{QStringLiteral("Ann"), QStringLiteral("cv1ann")})});
    EXPECT_TRUE(run(store().isBlocked(QStringLiteral("cv1spam"))));
    EXPECT_EQ(run(store().loadIpcClients()).value(0).token, client.token);
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1ann"))), QByteArray("\x89PNG", 4));
    EXPECT_TRUE(run(store().verifyPin(QStringLiteral("482916"))));
    EXPECT_EQ(run(store().pinLength()), 6);

    run(store().removeIpcClient(client.token));
    EXPECT_TRUE(run(store().loadIpcClients()).isEmpty());
    run(store().resetCorrupted());
    EXPECT_FALSE(run(store().hasKeyPair()));
    EXPECT_TRUE(run(store().loadContacts()).isEmpty());
    EXPECT_FALSE(run(store().hasPin()));
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1ann"))), std::nullopt);
}

} // namespace
