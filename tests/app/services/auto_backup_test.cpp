/*
 * Drives the auto-backup singleton on a fake clock and a fake keychain, so that its interval,
 * retry and background rules can be checked to the millisecond without real waiting. A change
 * counted in AppFlags arms the service's timer; once the clock passes the interval the timer
 * starts a save, which reads the identity from the keychain and leaves its result in the flags
 * that the tests read. The service and the temporary base are process-wide, so the fixture resets
 * both around each test. A save started by a timer runs on the event loop, so events must be
 * pumped before its result shows.
 */
#include "app/services/auto_backup.h"

#include "app/crypto/primitives.h"
#include "app/crypto/test_identities.h"
#include "app/services/backup_store.h"
#include "platform/core/private_files.h"
#include "vault_test_support.h"

#include <QPromise>

#include <limits>

using corvane::AppFlags;
using corvane::AutoBackupService;
using test_identities::alice;
using vault_test::run;

namespace {

using namespace std::chrono_literals;

class AutoBackupTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        // The singleton outlives a test, so without this a timer armed by the previous test could
        // carry over.
        AutoBackupService::resetInstance();
        run(corvane::ArchiveStore::instance().init(alice()));
    }
    void TearDown() override
    {
        // Goes before the base teardown, so that the service is dropped while the fixture it works
        // on still stands.
        AutoBackupService::resetInstance();
        platform::setTemporaryBase({});
        VaultTest::TearDown();
    }

    // Called just where a save should succeed: without stored keys a save fails, which the failure
    // test relies on.
    void storeIdentity()
    {
        keychain->put(corvane::SecureStore::kIdentityKeys, QString::fromUtf8(platform::jsonBytes(alice().toJson())));
    }
    AutoBackupService &service() { return AutoBackupService::instance(); }
    // Moves the fake clock and gives a save that a timer started a turn.
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        testing_support::pumpEvents(5);
    }
    std::optional<qint64> lastBackupMs() const
    {
        const auto at = AppFlags::lastBackupAt();
        return at ? std::optional(at->toMSecsSinceEpoch()) : std::nullopt;
    }
};

TEST_F(AutoBackupTest, TheIntervalIsAHundredTimesTheLastDurationWithinBounds)
{
    // A hundred times 600 ms is exactly the floor of 60,000, so 601 is the first to rise, to
    // 60,100. The ceiling of 1,800,000 is met at 18,000. The largest qint64 must land there too,
    // where a plain multiplication would overflow.
    const struct {
        qint64 duration;
        qint64 interval;
    } cases[] = {{0, 60'000},      {600, 60'000},       {601, 60'100},
                 {4'000, 400'000}, {18'000, 1'800'000}, {std::numeric_limits<qint64>::max(), 1'800'000}};
    for (const auto &c : cases)
        EXPECT_EQ(AutoBackupService::intervalFor(c.duration), c.interval) << c.duration;
}

TEST_F(AutoBackupTest, TheTimerStartsWithTheFirstChangeAndLaterChangesDoNotPushItBack)
{
    storeIdentity();
    service().start();
    // The second start is deliberate: the timing below must come out as after one.
    service().start();
    AppFlags::bumpBackupChange();
    EXPECT_FALSE(service().isTimerPending()); // auto-backup is off
    AppFlags::setAutoBackupEnabled(true);
    EXPECT_TRUE(service().isTimerPending());

    const qint64 armedAt = clock.nowMs();
    // The change at 40 s must not restart the interval: 40,000 + 19,999 is 1 ms short of 60,000,
    // and the next millisecond fires.
    advance(40s);
    AppFlags::bumpBackupChange();
    advance(19'999ms);
    EXPECT_EQ(lastBackupMs(), std::nullopt);
    advance(1ms);
    ASSERT_TRUE(testing_support::waitUntil([&] { return lastBackupMs().has_value(); }));
    EXPECT_EQ(*lastBackupMs(), armedAt + 60'000);
    EXPECT_EQ(AppFlags::backupChangeCount(), 0);
    EXPECT_FALSE(service().isTimerPending());

    // A slow last backup spaces the next one out; switching off cancels it.
    AppFlags::setLastBackupDurationMs(4'000);
    AppFlags::bumpBackupChange();
    EXPECT_TRUE(service().isTimerPending());
    AppFlags::setAutoBackupEnabled(false);
    EXPECT_FALSE(service().isTimerPending());
    AppFlags::setAutoBackupEnabled(true);
    // The change counted before switching off is still pending, so switching on arms the timer
    // afresh and 4,000 * 100 = 400,000 ms count from here.
    const qint64 rearmedAt = clock.nowMs();
    advance(399'999ms);
    EXPECT_EQ(*lastBackupMs(), armedAt + 60'000);
    advance(1ms);
    ASSERT_TRUE(testing_support::waitUntil([&] { return *lastBackupMs() == rearmedAt + 400'000; }));
}

TEST_F(AutoBackupTest, AFailedSaveIsRecordedAndTriedAgainAfterTheInterval)
{
    // No identity: every backup fails.
    AppFlags::setAutoBackupEnabled(true);
    AppFlags::bumpBackupChange();
    service().start();
    std::optional<vault_test::LogCapture> log;
    log.emplace();
    // The failure stays inside the service: the task ends normally and leaves a log line, the
    // error flag and a timer armed for the retry.
    EXPECT_NO_THROW(run(service().save()));
    const QString logged = vault_test::LogCapture::text();
    log.reset();
    EXPECT_TRUE(logged.contains(QStringLiteral("[AutoBackup] save failed: Identity keys are not stored"))) << logged.toStdString();
    EXPECT_TRUE(AppFlags::autoBackupError());
    EXPECT_TRUE(service().isTimerPending());

    storeIdentity();
    advance(60s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return lastBackupMs().has_value(); }));
    EXPECT_FALSE(AppFlags::autoBackupError());
}

TEST_F(AutoBackupTest, GoingToTheBackgroundSavesUnlessThisServiceJustDid)
{
    storeIdentity();
    AppFlags::setAutoBackupEnabled(true);
    run(service().onAppBackgrounded());
    EXPECT_EQ(lastBackupMs(), std::nullopt); // nothing pending
    AppFlags::bumpBackupChange();
    run(service().onAppBackgrounded());
    const qint64 savedAt = clock.nowMs();
    EXPECT_EQ(lastBackupMs(), savedAt);

    AppFlags::bumpBackupChange();
    // A background save is skipped within 30 s of the last one. The timer needs at least 60 s, so
    // it cannot be what saves here.
    clock.advance(29'999ms);
    run(service().onAppBackgrounded());
    EXPECT_EQ(lastBackupMs(), savedAt);
    clock.advance(1ms);
    run(service().onAppBackgrounded());
    EXPECT_EQ(lastBackupMs(), savedAt + 30'000);
}

TEST_F(AutoBackupTest, ASaveThatComesWhileOneRunsDoesNothing)
{
    storeIdentity();
    AppFlags::setAutoBackupEnabled(true);
    AppFlags::bumpBackupChange();
    QPromise<void> gate;
    gate.start();
    keychain->readGate = gate.future();
    auto first = service().save();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !keychain->readGate.has_value(); }));
    // A save that got going would read the keys, so an unchanged count shows that neither call
    // below did.
    const int held = keychain->reads;
    run(service().save()); // returns at once
    run(service().onAppBackgrounded());
    EXPECT_EQ(keychain->reads, held);
    // Must come before the first save is awaited, which would otherwise never end.
    gate.finish();
    run(std::move(first));
    EXPECT_EQ(AppFlags::backupChangeCount(), 0);
}

} // namespace
