// One contract, three keychains: the in-memory one the tests use, the
// desktop's Secret Service and the program's vault (its key in the Secret
// Service where one answers, else in memory). The Secret Service runs only
// where one answers on the session bus (scripts/test starts a throw-away one).
#include "platform/core/errors.h"
#include "platform/storage/keychain.h"
#include "platform/storage/vault_keychain.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::runSync;

namespace {

// Asks the bus whether the name has an owner right now. The connection is checked first, because
// without one there is no interface to ask.
bool secretServiceAnswers()
{
    auto bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

enum class Backend { memory, secretService, vault };

// Runs each contract test once per backend. SetUp builds the keychain the parameter names, and
// TearDown empties it, which matters for the Secret Service, whose items would outlive the
// process.
class KeychainContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::memory) {
            m_keychain = std::make_shared<MemoryKeychain>();
            return;
        }
        const QString service = QStringLiteral("CorvaneTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (GetParam() == Backend::vault) {
            // The vault's key falls back to memory, so this backend is tested even where the
            // Secret Service one is skipped.
            std::shared_ptr<Keychain> secrets = std::make_shared<MemoryKeychain>();
            if (secretServiceAnswers())
                secrets = std::make_shared<SecretServiceKeychain>(service);
            m_keychain = std::make_shared<VaultKeychain>(service, m_dir.filePath(QStringLiteral("keychain")), secrets);
            return;
        }
        // Skipping returns from SetUp with m_keychain still null. TearDown runs even then, hence
        // its null check.
        if (!secretServiceAnswers())
            GTEST_SKIP() << "no Secret Service on the session bus (scripts/test provides one)";
        // A service name of its own keeps parallel runs apart.
        m_keychain = std::make_shared<SecretServiceKeychain>(service);
    }
    void TearDown() override
    {
        if (m_keychain)
            runSync(m_keychain->removeAll());
    }
    // Declared before the keychain and so destroyed after it: the vault's folder is still there
    // when the vault goes away.
    QTemporaryDir m_dir;
    std::shared_ptr<Keychain> m_keychain;
};

TEST_P(KeychainContract, WritesReadsOverwritesAndRemoves)
{
    Keychain &k = *m_keychain;
    // A key that was never written reads as nullopt, not as an error.
    EXPECT_EQ(runSync(k.read(QStringLiteral("identity"))), std::nullopt);
    runSync(k.write(QStringLiteral("identity"), QStringLiteral("{\"v\":1}")));
    // Text beyond ASCII shows that the encoding survives the way there and back.
    runSync(k.write(QStringLiteral("contacts"), QStringLiteral("[\"é\",\"🙂\"]")));
    EXPECT_EQ(runSync(k.read(QStringLiteral("identity"))), QStringLiteral("{\"v\":1}"));
    EXPECT_EQ(runSync(k.read(QStringLiteral("contacts"))), QStringLiteral("[\"é\",\"🙂\"]"));

    runSync(k.write(QStringLiteral("identity"), QStringLiteral("")));
    EXPECT_EQ(runSync(k.read(QStringLiteral("identity"))), QStringLiteral("")); // empty is not absent

    runSync(k.remove(QStringLiteral("identity")));
    EXPECT_EQ(runSync(k.read(QStringLiteral("identity"))), std::nullopt);
    runSync(k.remove(QStringLiteral("never-written"))); // removing nothing succeeds
    // Removing one key, or one that does not exist, leaves the others alone.
    EXPECT_EQ(runSync(k.read(QStringLiteral("contacts"))), QStringLiteral("[\"é\",\"🙂\"]"));
}

TEST_P(KeychainContract, RemoveAllTakesEveryItemOfTheAccount)
{
    Keychain &k = *m_keychain;
    // Overlapping writes must all land in the index, or removeAll would miss some.
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 8; ++i)
        writes.push_back(k.write(QStringLiteral("item%1").arg(i), QString::number(i)));
    // The writes were all started in the loop above, as a QCoro task begins when it is called, so
    // by now they overlap.
    for (auto &w : writes)
        runSync(std::move(w));
    runSync(k.removeAll());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(runSync(k.read(QStringLiteral("item%1").arg(i))), std::nullopt) << i;
    // An emptied keychain must still accept new items.
    runSync(k.write(QStringLiteral("after"), QStringLiteral("x")));
    EXPECT_EQ(runSync(k.read(QStringLiteral("after"))), QStringLiteral("x"));
}

TEST_P(KeychainContract, RemoveAllLeavesNothingAfterOverlappingRemovesAndWrites)
{
    Keychain &k = *m_keychain;
    const QStringList keys{QStringLiteral("identity_keys_v1"), QStringLiteral("mnemonic"), QStringLiteral("contacts_v1")};
    // Each round starts from what the previous one left, so a stale entry can also show up later;
    // the message names the round.
    for (int round = 0; round < 5; ++round) {
        // Each key is removed and written again while the others are in
        // flight, then everything is removed while a last write overlaps.
        std::vector<QCoro::Task<void>> work;
        for (const QString &key : keys) {
            work.push_back(k.write(key, QStringLiteral("first")));
            work.push_back(k.remove(key));
            work.push_back(k.write(key, QStringLiteral("second")));
        }
        // Called after the nine writes and removes but before any of them is waited for. It must
        // win over all of them, including each key's "second" write.
        work.push_back(k.removeAll());
        // Everything has to finish before the reads, or a late write could land after the check.
        for (auto &task : work)
            runSync(std::move(task));
        for (const QString &key : keys)
            EXPECT_EQ(runSync(k.read(key)), std::nullopt) << "round " << round << ": " << qPrintable(key);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, KeychainContract,
                         ::testing::Values(Backend::memory, Backend::secretService, Backend::vault),
                         [](const auto &info) {
                             // Turns the parameter into the last part of the test name; GoogleTest
                             // needs these names to be unique. The vault case breaks out to the
                             // final return, so the function returns a value on every path.
                             switch (info.param) {
                             case Backend::memory: return "Memory";
                             case Backend::secretService: return "SecretService";
                             case Backend::vault: break;
                             }
                             return "Vault";
                         });

TEST(MemoryKeychain, InjectedFailuresReachCallersUnchanged)
{
    MemoryKeychain k;
    runSync(k.write(QStringLiteral("a"), QStringLiteral("1")));
    // Only writes fail from here on; the read below still works.
    k.failWritesWith(QStringLiteral("access_denied"), QStringLiteral("Locked"));
    EXPECT_EQ(runSync(k.read(QStringLiteral("a"))), QStringLiteral("1"));
    try {
        runSync(k.write(QStringLiteral("a"), QStringLiteral("2")));
        FAIL();
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("access_denied"));
        EXPECT_EQ(e.message(), QStringLiteral("Locked"));
    }
    k.failWith(QStringLiteral("no_backend"));
    EXPECT_THROW(runSync(k.read(QStringLiteral("a"))), PlatformException);
    // An empty code switches the failure off again.
    k.failWith({});
    // Still "1": the refused write of "2" changed nothing.
    EXPECT_EQ(runSync(k.read(QStringLiteral("a"))), QStringLiteral("1"));
}

TEST(SecretServiceKeychain, RemoveAllDeletesWhatADamagedIndexNoLongerLists)
{
    if (!secretServiceAnswers())
        GTEST_SKIP() << "no Secret Service on the session bus (scripts/test provides one)";
    SecretServiceKeychain k(QStringLiteral("CorvaneTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    runSync(k.write(QStringLiteral("mnemonic"), QStringLiteral("words")));
    runSync(k.write(QStringLiteral("pin_hash"), QStringLiteral("hash")));
    // Overwrites the index with text that is not JSON. It can no longer name the two items, so
    // removeAll has to find them some other way.
    runSync(k.write(k.indexKey(), QStringLiteral("[not json")));
    runSync(k.removeAll());
    EXPECT_EQ(runSync(k.read(QStringLiteral("mnemonic"))), std::nullopt);
    EXPECT_EQ(runSync(k.read(QStringLiteral("pin_hash"))), std::nullopt);
    // The damaged index must go as well, or it would be met again on the next use.
    EXPECT_EQ(runSync(k.read(k.indexKey())), std::nullopt);

    // Another service's items are not touched.
    SecretServiceKeychain other(QStringLiteral("CorvaneTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Both services use the same key, so only the service name keeps the two items apart.
    runSync(other.write(QStringLiteral("mnemonic"), QStringLiteral("theirs")));
    runSync(k.write(QStringLiteral("mnemonic"), QStringLiteral("ours")));
    runSync(k.removeAll());
    EXPECT_EQ(runSync(other.read(QStringLiteral("mnemonic"))), QStringLiteral("theirs"));
    // No fixture cleans up here, so the test removes the second service's item itself.
    runSync(other.removeAll());
}

TEST(SecretServiceKeychain, WithoutAServiceItFailsInsteadOfFallingBackToFiles)
{
    // The reverse of the other skips: the failure can only be seen where nothing answers.
    if (secretServiceAnswers())
        GTEST_SKIP() << "a Secret Service answers here";
    SecretServiceKeychain k(QStringLiteral("CorvaneTest-absent"));
    // The write must throw, so the caller learns that the secret was not stored.
    EXPECT_THROW(runSync(k.write(QStringLiteral("x"), QStringLiteral("y"))), PlatformException);
}

} // namespace
