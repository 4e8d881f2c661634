// SecureStore::wipe: the whole profile leaves this device, step by step,
// even when a step fails.
#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/hanging_open.h"
#include "app/crypto/primitives.h"
#include "app/crypto/test_identities.h"
#include "app/cv_ipc/endpoint.h"
#include "app/services/backup_store.h"
#include "app/services/preview_cache.h"
#include "platform/core/private_files.h"
#include "vault_test_support.h"

#include <QFile>

using corvane::AppFlags;
using corvane::ArchiveStore;
using corvane::BackupStore;
using corvane::ChatStore;
using test_identities::alice;
using test_identities::bob;
using vault_test::run;
using vault_test::writeFile;

namespace {

// Fills a profile through the real stores, wipes it and checks the keychain, the flags and the
// disk. The temporary base lies inside the test's own directory, so previews and exchanged files
// stay there too. TearDown undoes SetUp in reverse: the preview cache first, then the base, then
// the vault fixture.
class ProfileWipeTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        corvane::MediaPreviewCache::resetInstance();
    }
    void TearDown() override
    {
        corvane::MediaPreviewCache::resetInstance();
        platform::setTemporaryBase({});
        VaultTest::TearDown();
    }

    // Takes a path relative to the exchange directory, so a test can name a file at its top level
    // or one inside out.
    QString exchange(const QString &name) const
    {
        return QDir(cv_ipc::CvIpcEndpoint::exchangeDirPath()).filePath(name);
    }
    QString customBackup() const { return dir.filePath(QStringLiteral("chosen/corvane_backup.cvb")); }
    // prepareDest creates the folders on the way but not the file. expectWiped can therefore call
    // this after the wipe and still judge by the absence of the file, whereas a check on the
    // folder would fail.
    QString preview() const { return corvane::MediaPreviewCache::instance().prepareDest(QStringLiteral("a.jpg"), QStringLiteral("m1")); }

    // A profile with something in every place the wipe clears.
    void fillProfile()
    {
        run(store().saveIdentity(alice(), QStringList(12, QStringLiteral("abandon"))));
        run(store().saveContacts({{QStringLiteral("Bob"), bob().address(), false}}));
        run(store().saveContactAvatar(bob().address(), "face"));
        run(ArchiveStore::instance().init(alice()));
        run(ChatStore::instance().addOutgoing(corvane::encryptEnvelopeNow(QStringLiteral("hi"), bob().address(), alice()),
                                              bob().address(), QStringLiteral("hi")));
        run(BackupStore::createLocalCopy());
        QDir().mkpath(QFileInfo(customBackup()).absolutePath());
        // A second backup outside the default directory: the one made by createLocalCopy has to
        // go, this one has to stay.
        run(BackupStore::writeTo(customBackup(), QStringLiteral("corvane_backup.cvb")));
        AppFlags::setDisplayName(QStringLiteral("Ann"));
        // Unlike the display name above, this setting must still be false after the wipe.
        AppFlags::setShowDataTab(false);
        writeFile(preview(), "decrypted picture");
        // Everything under out goes with the wipe, while the sealed file written next, directly in
        // the exchange directory, has to survive.
        writeFile(exchange(QStringLiteral("out/17-1/report.pdf")), "decrypted for a companion");
        writeFile(exchange(QStringLiteral("1700000000000000_report.pdf.cvf")), "the companion's sealed copy");
    }

    // An unreadable file or a missing identity field counts as true. A false result after the wipe
    // therefore proves that the status file exists and says so explicitly.
    bool statusSaysIdentity() const
    {
        QFile file(cv_ipc::CvIpcEndpoint::statusFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return true;
        return platform::parseJson(file.readAll()).value("identity", true);
    }

    void expectWiped()
    {
        EXPECT_FALSE(run(store().hasKeyPair()));
        EXPECT_TRUE(run(store().loadContacts()).isEmpty());
        EXPECT_EQ(run(store().contactAvatar(bob().address())), std::nullopt);
        // Looks at the whole keychain rather than at known keys, so an item nobody thought of here
        // also fails the test.
        EXPECT_TRUE(keychain->items().isEmpty());
        EXPECT_EQ(AppFlags::displayName(), std::nullopt);
        EXPECT_FALSE(AppFlags::showDataTab()); // a choice that outlives the profile
        EXPECT_FALSE(QFileInfo::exists(BackupStore::defaultDirectory()));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("support/archive"))));
        EXPECT_FALSE(QFileInfo::exists(preview()));
        EXPECT_FALSE(QFileInfo::exists(exchange(QStringLiteral("out"))));
        EXPECT_FALSE(statusSaysIdentity());
        // What the user chose to keep elsewhere, and what belongs to a
        // companion, stay.
        EXPECT_TRUE(QFileInfo::exists(customBackup()));
        EXPECT_TRUE(QFileInfo::exists(exchange(QStringLiteral("1700000000000000_report.pdf.cvf"))));
    }
};

TEST_F(ProfileWipeTest, EverythingOfTheProfileGoes)
{
    fillProfile();
    // Shows that there was something to wipe; without these two checks the later absences could be
    // true from the start.
    ASSERT_TRUE(statusSaysIdentity());
    ASSERT_TRUE(QFileInfo::exists(BackupStore::defaultDirectory()));
    run(store().wipe());
    expectWiped();
}

// A decryption that a crash ended left verified plaintext beside its target.
TEST_F(ProfileWipeTest, APartialOutputLeftByAKilledRunGoes)
{
    // 3 << 20 is 3145728 bytes, that is 3 MiB.
    writeFile(dir.filePath(QStringLiteral("plain.bin")), corvane::randomBytes(3 << 20));
    run(corvane::encryptCvf(dir.filePath(QStringLiteral("plain.bin")), std::nullopt, dir.filePath(QStringLiteral("in.cvf")),
                            {bob().address()}, alice()));
    const QString downloads = dir.filePath(QStringLiteral("Downloads"));
    QDir().mkpath(downloads);
    {
        // The inner scope destroys the child before the partial outputs are counted, so what is
        // counted has outlived the process that wrote it.
        hanging_open::HangingOpen child(platform::StandardDirs::applicationSupport(),
                                        dir.filePath(QStringLiteral("in.cvf")), downloads + QStringLiteral("/in"));
        ASSERT_TRUE(child.waitUntilOpened()) << child.output().constData();
    }
    // One partial file must really be there, or its absence after the wipe would prove nothing.
    // wipe is given no path and has to find the downloads folder by itself.
    ASSERT_EQ(hanging_open::partialOutputs(downloads).size(), 1);
    run(store().wipe());
    EXPECT_TRUE(hanging_open::partialOutputs(downloads).isEmpty());
}

TEST_F(ProfileWipeTest, AnEmptyProfileWipesWithoutError)
{
    EXPECT_NO_THROW(run(store().wipe()));
    // Because a missing status file reads as true, this requires the file to exist even for a
    // profile that held nothing.
    EXPECT_FALSE(statusSaysIdentity());
}

TEST_F(ProfileWipeTest, AKeychainFailureStopsNoLaterStepAndReachesTheCaller)
{
    fillProfile();
    keychain->beforeRemoveAll = [] { throw platform::PlatformException(QStringLiteral("locked"), QStringLiteral("keyring locked")); };
    std::optional<vault_test::LogCapture> log;
    // Held in an optional so that capturing can end in the middle of the test; the text is copied
    // out before reset.
    log.emplace();
    EXPECT_EQ(testing_support::errorOf<platform::PlatformException>([&] { run(store().wipe()); }),
              QStringLiteral("keyring locked"));
    const QString logged = vault_test::LogCapture::text();
    log.reset();
    EXPECT_TRUE(logged.contains(QStringLiteral("[SecureStore] wipe step 1 failed: keyring locked"))) << logged.toStdString();

    keychain->beforeRemoveAll = {};
    EXPECT_TRUE(run(store().hasKeyPair())); // the keychain step alone failed
    // Does by hand what the failed step left undone. expectWiped can then show that the other
    // places were cleared by the failed wipe itself.
    run(keychain->backend.removeAll());
    expectWiped();
}

TEST_F(ProfileWipeTest, AChatStoreChangeUnderWayWritesNothingAfterTheWipe)
{
    run(store().saveIdentity(alice(), QStringList(12, QStringLiteral("abandon"))));
    // Makes keychain calls suspend, so that the message is still being stored when the wipe
    // begins.
    keychain->yieldEachCall = true;
    const QString armored = corvane::encryptEnvelopeNow(QStringLiteral("late"), bob().address(), alice());
    // QCoro tasks start running when called, so both operations are under way, in this order,
    // before either is waited for.
    auto writing = ChatStore::instance().addOutgoing(armored, bob().address(), QStringLiteral("late"));
    auto wiping = store().wipe();
    run(std::move(writing));
    run(std::move(wiping));
    // A write landing after the wipe would leave its item here; the failure message lists the keys
    // found.
    EXPECT_TRUE(keychain->items().isEmpty()) << keychain->items().keys().join(u' ').toStdString();
}

} // namespace
