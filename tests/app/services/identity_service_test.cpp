/*
 * Checks how an identity made from a word phrase is stored and read back, and how the onboarded
 * state follows from what is stored. The tests go through the service, the store or the flags,
 * then look straight at the keychain's items, the preferences and the status file. Storage errors
 * are injected by the keychain's beforeWrite hook, by a failing backend or by a preferences
 * instance that cannot write, and have to be in place before the call under test. The second
 * fixture writes the identity item alone, so that the onboarded flag must be worked out from the
 * keychain.
 */
#include "app/services/identity_service.h"

#include "app/cv_ipc/endpoint.h"
#include "app/crypto/bip39.h"
#include "app/services/app_flags.h"
#include "vault_test_support.h"

#include <QFile>

using corvane::IdentityKeys;
using corvane::IdentityService;
using corvane::KeyStoreWriteException;
using vault_test::run;

namespace {

// The BIP-39 phrase of 16 zero bytes of entropy.
const QStringList kWords = QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon "
                                          "abandon abandon abandon about")
                               .split(QLatin1Char(' '));

class IdentityServiceTest : public vault_test::VaultTest {
protected:
    // Gives an empty array when the file cannot be opened, so a status file that was never written
    // and an empty one look the same to the tests.
    QByteArray statusFile() const
    {
        QFile file(cv_ipc::CvIpcEndpoint::statusFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Makes the first `count` writes of the identity item fail with `error`.
    void failIdentityWrites(int count, std::function<void()> error)
    {
        // The count is held by shared pointer because the hook outlives this method and its
        // captures are const; copies of the hook also share one count.
        auto remaining = std::make_shared<int>(count);
        keychain->beforeWrite = [remaining, error](const QString &key) {
            // Writes of other items pass and do not use up the count. With a count of 1 the first
            // save fails and the retry succeeds; with 2 the retry fails as well.
            if (key == QStringLiteral("identity_keys_v1") && *remaining > 0) {
                // Counted down before the call because `error` throws; afterwards would never be
                // reached and the hook would fail without end.
                --*remaining;
                error();
            }
        };
    }
    // Static, so that it can be passed as a plain function and called from a lambda that captures
    // nothing.
    static void keychainRefuses()
    {
        throw platform::PlatformException(QStringLiteral("access_denied"), QStringLiteral("Access denied"));
    }
};

TEST_F(IdentityServiceTest, StoresTheKeysTheWordsAndTheOnboardedState)
{
    // These counters are reached through static accessors and may already have moved in earlier
    // tests, so they are compared with their values before the call instead of with 0.
    const quint64 flags0 = corvane::AppFlags::flagsRevision().value();
    const quint64 backup0 = corvane::AppFlags::backupRevision().value();
    const quint64 profile0 = corvane::AppFlags::profileRevision().value();
    const IdentityKeys keys = run(IdentityService::createIdentity(kWords));
    EXPECT_EQ(keys, corvane::identityKeysFromSeed(corvane::mnemonicToSeed(kWords)));
    // Compared as text, so the field order and spacing of the stored JSON count too, not only the
    // keys in it.
    EXPECT_EQ(keychain->items().value(QStringLiteral("identity_keys_v1")),
              QString::fromUtf8(platform::jsonBytes(keys.toJson())));
    EXPECT_EQ(keychain->items().value(QStringLiteral("mnemonic")), kWords.join(QLatin1Char(' ')));
    EXPECT_EQ(run(store().loadMnemonic()), kWords);
    EXPECT_EQ(run(store().loadKeyPair()), keys);
    EXPECT_TRUE(run(store().hasKeyPair()));
    EXPECT_EQ(prefs->getBool(QStringLiteral("onboarded")), true);
    EXPECT_TRUE(statusFile().contains(R"("identity":true)"));
    // Storing an identity announces itself through onboarding, not through a counter.
    EXPECT_EQ(store().contactsRevision().value(), 0u);
    EXPECT_EQ(store().blockedRevision().value(), 0u);
    EXPECT_EQ(store().linkedAppsRevision().value(), 0u);
    EXPECT_EQ(corvane::AppFlags::flagsRevision().value(), flags0);
    EXPECT_EQ(corvane::AppFlags::backupRevision().value(), backup0);
    EXPECT_EQ(corvane::AppFlags::profileRevision().value(), profile0);
}

TEST_F(IdentityServiceTest, KeysAreDerivedOffTheEventLoop)
{
    // The keychain answers at once: only the worker can suspend the task.
    QCoro::Task<IdentityKeys> pending = IdentityService::createIdentity(kWords);
    // A QCoro task runs at once up to its first suspension. Had the keys been derived inline, the
    // whole call would be over by now and the task ready.
    EXPECT_FALSE(pending.isReady());
    // Waits for the worker, so that no save is still under way when the fixture is torn down.
    run(std::move(pending));
}

TEST_F(IdentityServiceTest, TheSameWordsAlwaysGiveTheSameKeysAndAddress)
{
    const IdentityKeys first = run(IdentityService::createIdentity(kWords));
    const QString item = keychain->items().value(QStringLiteral("identity_keys_v1"));
    // Empties the keychain between the two runs, so the equal keys must come from the words and
    // not from an item left by the first run.
    run(store().resetCorrupted());
    const IdentityKeys second = run(IdentityService::createIdentity(kWords));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.address(), second.address());
    EXPECT_TRUE(first.address().startsWith(QStringLiteral("cv1")));
    EXPECT_EQ(keychain->items().value(QStringLiteral("identity_keys_v1")), item);

    // The counterpart: a derivation that ignored its words would pass all the checks above but not
    // this one.
    const IdentityKeys other = run(IdentityService::createIdentity(corvane::generateMnemonic()));
    EXPECT_NE(other.address(), first.address());
}

TEST_F(IdentityServiceTest, AKeychainErrorResetsTheKeychainAndRetriesOnce)
{
    // One item saved through the store and one put in raw; the reset has to remove both, whoever
    // wrote them.
    run(store().saveContacts({corvane::Contact{QStringLiteral("Old"), QStringLiteral("cv1old")}}));
    keychain->put(QStringLiteral("chat_index_v1"), QStringLiteral("[]"));
    failIdentityWrites(1, keychainRefuses);

    // Qt takes a plain function pointer as message handler, so the lambda cannot capture and the
    // list must be static. Being static it survives a repeated run, hence the clear.
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &line) { logged.append(line); });
    const IdentityKeys keys = run(IdentityService::createIdentity(kWords));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(logged.contains(QStringLiteral("[IdentityService] save failed, resetting storage: "
                                               "Access denied\n"
                                               "no stack trace (exceptions carry none); thrown: "
                                               "platform::PlatformException")))
        << qPrintable(logged.join(QLatin1Char('|')));
    EXPECT_EQ(run(store().loadKeyPair()), keys);
    // The exact key list shows both halves: the retry wrote keys and words, and the old contacts
    // and chat index are gone.
    EXPECT_EQ(keychain->items().keys(), (QStringList{QStringLiteral("identity_keys_v1"), QStringLiteral("mnemonic")}))
        << "only the new identity is left";
}

TEST_F(IdentityServiceTest, ASecondFailureIsAKeyStoreWriteException)
{
    run(store().saveContacts({corvane::Contact{QStringLiteral("Old"), QStringLiteral("cv1old")}}));
    // Numbers the errors, so that the message tells which attempt reached the caller: "Denied #1"
    // is the first save, "Denied #2" the retry.
    int n = 0;
    failIdentityWrites(2, [&n] {
        throw platform::PlatformException(QStringLiteral("access_denied"), QStringLiteral("Denied #%1").arg(++n));
    });
    try {
        run(IdentityService::createIdentity(kWords));
        ADD_FAILURE() << "no error";
    } catch (const KeyStoreWriteException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Denied #2")) << "the retry's error, nothing added";
        // Rethrowing is how the type behind an exception_ptr is seen. A cause of another type
        // would leave this handler and fail the test.
        try {
            std::rethrow_exception(e.cause());
        } catch (const platform::PlatformException &cause) {
            EXPECT_EQ(cause.code(), QStringLiteral("access_denied"));
        }
    }
    // The identity item is the first write of a save, so the failed retry has added nothing after
    // the reset.
    EXPECT_TRUE(keychain->items().isEmpty()) << "the reset deleted everything";
}

TEST_F(IdentityServiceTest, APreferenceFailureCountsAsAStorageError)
{
    // A regular file stands where the folder of the preferences would have to be, so writing
    // `blocker/prefs.ini` fails whatever rights the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::Preferences::setInstance(
        std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("blocker/prefs.ini"))));
    try {
        run(IdentityService::createIdentity(kWords));
        ADD_FAILURE() << "no error";
    } catch (const KeyStoreWriteException &e) {
        EXPECT_THROW(std::rethrow_exception(e.cause()), platform::FileSystemException);
    }
}

TEST_F(IdentityServiceTest, OtherErrorsPassWithoutAReset)
{
    run(store().saveContacts({corvane::Contact{QStringLiteral("Old"), QStringLiteral("cv1old")}}));
    // Only one write fails, so a retry would have succeeded; the error arriving at the caller
    // shows that none was made.
    failIdentityWrites(1, [] { throw platform::StateError(QStringLiteral("something else")); });
    try {
        run(IdentityService::createIdentity(kWords));
        ADD_FAILURE() << "no error";
    } catch (const platform::StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("something else"));
    }
    EXPECT_TRUE(keychain->items().contains(QStringLiteral("contacts_v1"))) << "no reset";
}

TEST_F(IdentityServiceTest, ASaveStopsAtItsFirstFailedStep)
{
    // Refuses the words but lets the keys through, which stops the save between its first and
    // second write.
    keychain->beforeWrite = [](const QString &key) {
        if (key == QStringLiteral("mnemonic"))
            keychainRefuses();
    };
    const IdentityKeys keys = corvane::identityKeysFromSeed(corvane::mnemonicToSeed(kWords));
    // Calls the store directly, because createIdentity would answer this error with a reset and a
    // retry and hide the half-done state.
    EXPECT_THROW(run(store().saveIdentity(keys, kWords)), platform::PlatformException);
    EXPECT_TRUE(keychain->items().contains(QStringLiteral("identity_keys_v1"))) << "the earlier write stays";
    EXPECT_FALSE(prefs->contains(QStringLiteral("onboarded")));
    EXPECT_TRUE(statusFile().isEmpty()) << "no claim of an identity";
}

TEST_F(IdentityServiceTest, MissingOrDamagedIdentityItems)
{
    try {
        run(store().loadKeyPair());
        ADD_FAILURE();
    } catch (const platform::StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Identity keys are not stored"));
    }
    try {
        run(store().loadMnemonic());
        ADD_FAILURE();
    } catch (const platform::StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Mnemonic is not stored"));
    }
    EXPECT_FALSE(run(store().hasKeyPair()));
    // Three kinds of damage: an object lacking most fields, text that is no JSON, and JSON of the
    // wrong type. Each must give a FormatException naming the item, unlike a missing item, which
    // is a StateError.
    for (const char *damaged : {"{\"x25519Private\":\"00\"}", "not json", "[]"}) {
        keychain->put(QStringLiteral("identity_keys_v1"), QString::fromLatin1(damaged));
        try {
            run(store().loadKeyPair());
            ADD_FAILURE() << damaged;
        } catch (const platform::FormatException &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("identity_keys_v1"))) << qPrintable(e.message());
        }
    }
}

// --- onboarding state -------------------------------------------------------------

class OnboardingStateTest : public IdentityServiceTest {
protected:
    // Bypasses saveIdentity, which would also set the onboarded preference and leave nothing to
    // bring over.
    void storeIdentityOnly()
    {
        keychain->put(QStringLiteral("identity_keys_v1"),
                      QString::fromUtf8(platform::jsonBytes(
                          corvane::identityKeysFromSeed(corvane::mnemonicToSeed(kWords)).toJson())));
    }
};

TEST_F(OnboardingStateTest, NoIdentityMeansNotOnboardedAndWritesNothing)
{
    EXPECT_FALSE(run(corvane::AppFlags::isOnboarded()));
    EXPECT_TRUE(prefs->keys().isEmpty());
}

TEST_F(OnboardingStateTest, AnOlderInstallationIsBroughtOverOnce)
{
    // A null `legacy` means no item at all. Only "1" becomes a preference; for "0" and for a
    // missing item the key stays absent instead of being written as false.
    const struct { const char *legacy; bool biometrics; } cases[] = {{"1", true}, {"0", false}, {nullptr, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.legacy ? c.legacy : "no legacy item");
        // Each round needs both stores emptied: the onboarded preference set by the round before
        // would answer at once, and the keychain would not be looked at.
        prefs->clear();
        run(store().resetCorrupted());
        storeIdentityOnly();
        if (c.legacy)
            keychain->put(QStringLiteral("biometrics_enabled"), QString::fromLatin1(c.legacy));
        EXPECT_TRUE(run(corvane::AppFlags::isOnboarded()));
        EXPECT_EQ(prefs->getBool(QStringLiteral("onboarded")), true);
        EXPECT_EQ(prefs->contains(QStringLiteral("biometrics_enabled")), c.biometrics);
        EXPECT_EQ(keychain->items().contains(QStringLiteral("biometrics_enabled")), c.legacy != nullptr)
            << "the legacy item stays";
    }
}

TEST_F(OnboardingStateTest, OnboardedNeedsNoKeychain)
{
    corvane::AppFlags::setOnboarded();
    // Any keychain access would now fail, so the preference alone must give the answer; the read
    // count confirms it.
    keychain->backend.failWith(QStringLiteral("no_backend"));
    EXPECT_TRUE(run(corvane::AppFlags::isOnboarded()));
    EXPECT_EQ(keychain->reads, 0);
}

TEST_F(OnboardingStateTest, KeychainErrorsReachTheCaller)
{
    // Without the preference the keychain has to be asked. Its error must not turn into false,
    // which would look like having no identity.
    keychain->backend.failWith(QStringLiteral("no_backend"), QStringLiteral("No keyring"));
    EXPECT_THROW(run(corvane::AppFlags::isOnboarded()), platform::PlatformException);
}

TEST_F(OnboardingStateTest, TurningBiometricsOffBeforeTheMigrationKeepsThemOff)
{
    storeIdentityOnly();
    keychain->put(QStringLiteral("biometrics_enabled"), QStringLiteral("1"));
    // Comes before the first isOnboarded call, so the explicit choice meets a legacy "1" that has
    // not been brought over yet and must win against it.
    run(store().setBiometricsEnabled(false));
    EXPECT_TRUE(run(corvane::AppFlags::isOnboarded()));
    EXPECT_FALSE(corvane::AppFlags::biometricsEnabled());
}

} // namespace
