/*
 * Checks when leaving the app brings up the lock screen. The fixture switches the window's active
 * state, the detector judges the leave after a debounce of one second, and the relock delay then
 * decides between a lock at once, a timer or none. The tests move time forward in steps and count
 * the lock routes on the root. The later tests run a dialog inside the prompt gate, which holds
 * back that judgement until the dialog has closed and the window's focus has been checked. The
 * last one uses the gate alone, without the fixture.
 */
#include "app/ui/shared/dialog_gate.h"
#include "app/ui/lock/relock.h"
#include "app/ui/lock/relock_decision.h"

#include "lock_test_support.h"

#include <QPromise>
#include <qcoro6/qcoro/qcorofuture.h>

using corvane::AppFlags;
using corvane::AwayDetector;
using corvane::BiometricPromptGate;
using corvane::LockScreen;

using vault_test::run;

namespace {

class RelockTest : public lock_test::LockTest {
protected:
    // The base comes first because it provides the life cycle and the root. The window is made
    // active before the detector exists, so that the first leave is a real change of state.
    void SetUp() override
    {
        LockTest::SetUp();
        cacheClears = 0;
        lifecycle->setWindowActive(true);
        QObject::connect(&corvane::MediaPreviewCache::instance().revision(), &platform::Revision::changed,
                         &counter, [this] { ++cacheClears; });
        detector = std::make_unique<AwayDetector>([this] { return root; });
    }
    void TearDown() override
    {
        // The detector goes before the base is torn down, since its callback hands out the
        // fixture's root.
        detector.reset();
        LockTest::TearDown();
    }

    void leave() { lifecycle->setWindowActive(false); settle(); }
    void back() { lifecycle->setWindowActive(true); settle(); }
    // The decision now pending; none reads as no.
    bool decision() { return testing_support::runSync(corvane::awaitPendingRelockDecision()); }
    void withPin() { run(store().savePin(QStringLiteral("1234"))); }

    // Context object of the connection made in SetUp; its destruction ends the connection, so the
    // lambda cannot run on a destroyed fixture.
    QObject counter;
    int cacheClears = 0;
    std::unique_ptr<AwayDetector> detector;
};

// The relock delay against what a leave brings and when.
TEST_F(RelockTest, TheDelayDecidesWhenTheLockComes)
{
    // The lock is due one second of debounce plus the delay after the leave: 0 s gives 1000 ms, 30
    // s gives 31000 ms. The decision is read at 1500 ms, so only the immediate lock reads as yes;
    // the 30 s timer is still running then.
    const struct {
        const char *what;
        qint64 delay;
        bool pin;
        int backAtMs;      // -1: never back
        int lockAtMs;      // -1: never locked
        bool decision;
    } cases[] = {
        {"at once", 0, true, -1, 1000, true},
        {"after 30 s", 30, true, -1, 31000, false},
        {"back at 20 s cancels", 30, true, 20000, -1, false},
        {"never", -1, true, -1, -1, false},
        {"no PIN", 0, false, -1, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        AppFlags::setRelockSeconds(c.delay);
        if (c.pin) {
            withPin();
        }
        leave();
        int elapsed = 0;
        int lockedAt = -1;
        // 40 s reaches well past the latest lock expected, at 31000 ms, so a lock that should not
        // come would still be seen.
        while (elapsed < 40000) {
            if (elapsed == c.backAtMs) {
                back();
            }
            advance(50);
            elapsed += 50;
            if (lockedAt < 0 && lockRoutes() > 0)
                lockedAt = elapsed;
            if (elapsed == 1500) {
                EXPECT_EQ(decision(), c.decision);
            }
        }
        if (c.lockAtMs < 0) {
            EXPECT_EQ(lockedAt, -1);
        } else {
            // Time moves in steps of 50 ms, so the lock may be noticed up to one step late: 31000
            // to 31050 for the 30 s delay.
            EXPECT_GE(lockedAt, c.lockAtMs);
            EXPECT_LE(lockedAt, c.lockAtMs + 50);
        }
        EXPECT_EQ(lockRoutes(), c.lockAtMs < 0 ? 0 : 1);
        // Every away event clears the previews, locked or not (a lock
        // clears them once more).
        EXPECT_TRUE(testing_support::waitUntil([&] { return cacheClears >= 1; }));
        EXPECT_FALSE(detector->relockTimerPending());
    }
}

TEST_F(RelockTest, EveryAwayClearsThePreviewsEvenWithoutARelock)
{
    AppFlags::setRelockSeconds(-1);
    // With no relock there is no second clear from a lock, so the count has to match the number of
    // leaves exactly.
    for (int i = 1; i <= 3; ++i) {
        leave();
        // The folders are deleted on a worker.
        EXPECT_TRUE(testing_support::waitUntil([&] { return cacheClears == i; }));
        // Longer than the debounce, so each leave is judged before the return and the next one
        // starts anew.
        advance(1200);
        back();
    }
    EXPECT_EQ(lockRoutes(), 0);
}

TEST_F(RelockTest, ALockAlreadyShownGetsNoSecondOne)
{
    withPin();
    AppFlags::setRelockSeconds(0);
    // The lock is pushed by hand before the leave. With a PIN and no delay the leave would
    // otherwise add a route and decide yes.
    root->pushRoute(LockScreen::relockRoute());
    settle();
    leave();
    advance(1500);
    EXPECT_EQ(lockRoutes(), 1);
    EXPECT_FALSE(decision());
}

TEST_F(RelockTest, AReturnWithinTheDebounceIsJudgedByTheEarlierTimer)
{
    withPin();
    AppFlags::setRelockSeconds(0);
    leave();
    // The user is back at 500 ms and leaves again at 700 ms; the check below is made at 1050 ms,
    // just after the first debounce ends.
    advance(500);
    back();
    advance(200);
    leave();
    // The first debounce, started at 0, finds the flag set again at 1 s.
    advance(350);
    EXPECT_EQ(lockRoutes(), 1);
    // Reaches 2050 ms, past 1700 ms, where a debounce counted from the second leave would end, and
    // still finds one lock.
    advance(1000);
    EXPECT_EQ(lockRoutes(), 1);
}

TEST_F(RelockTest, AReturnWhileThePinIsReadStartsNoTimer)
{
    withPin();
    AppFlags::setRelockSeconds(30);
    QPromise<void> gate;
    gate.start();
    // Holds the keychain read open until the gate is finished, so the return can be placed in the
    // middle of it.
    keychain->readGate = gate.future();
    leave();
    // Past the debounce, so the PIN read is already waiting at the gate when the user comes back.
    advance(1100);
    back();
    gate.finish();
    settle();
    EXPECT_FALSE(decision());
    EXPECT_FALSE(detector->relockTimerPending());
    advance(40000);
    EXPECT_EQ(lockRoutes(), 0);
}

// A system dialog inside the gate: the focus it takes is not a leave; once
// it closes, three checks a second apart decide.
TEST_F(RelockTest, AfterTheGateTheWindowIsAskedThreeTimes)
{
    // Focus seen at one check is enough to count as back: at 2500 ms it returns after the earlier
    // checks but in time for the last one.
    const struct {
        const char *what;
        int focusBackAtMs; // after the dialog closed; -1: never
        bool away;
    } cases[] = {
        {"focus back at once", 0, false},
        {"focus back within 3 s", 2500, false},
        {"unfocused at all three checks", -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        withPin();
        AppFlags::setRelockSeconds(0);
        QPromise<void> dialog;
        dialog.start();
        QFuture<void> closed = dialog.future();
        auto running = BiometricPromptGate::run<void>([closed]() -> QCoro::Task<void> { co_await QFuture<void>(closed); });
        EXPECT_EQ(BiometricPromptGate::depth(), 1);
        window->focused = false;
        // Inside the gate this leave is ignored, so the user is not away and no previews are
        // cleared.
        leave();
        EXPECT_FALSE(detector->isAway());
        EXPECT_EQ(cacheClears, 0);

        dialog.finish();
        testing_support::runSync(std::move(running));
        EXPECT_EQ(BiometricPromptGate::depth(), 0);
        // Runs past the third check. A time of 0 restores the focus before the first step, and -1
        // never matches.
        for (int t = 0; t <= 5000; t += 50) {
            if (t == c.focusBackAtMs)
                window->focused = true;
            advance(50);
        }
        EXPECT_EQ(detector->isAway(), c.away);
        EXPECT_EQ(lockRoutes(), c.away ? 1 : 0);
    }
}

TEST_F(RelockTest, AFailingFocusQueryIsJudgedByTheLifeCycle)
{
    withPin();
    AppFlags::setRelockSeconds(0);
    window->failFocusQuery = true;
    vault_test::LogCapture log;
    // An empty task opens and closes the gate at once, which is enough to start the focus checks.
    auto running = BiometricPromptGate::run<void>([]() -> QCoro::Task<void> { co_return; });
    testing_support::runSync(std::move(running));
    // Still resumed: the user counts as back.
    advance(5000);
    EXPECT_FALSE(detector->isAway());
    EXPECT_TRUE(log.text().contains(QStringLiteral("[main] isFocused after gate failed: no window")))
        << qPrintable(log.text());
}

TEST(BiometricPromptGate, OverlappingUsersReleaseOnceAndFailuresPassThrough)
{
    int releases = 0;
    // The callback should run when the last user is out, not once for each user.
    BiometricPromptGate::setReleaseCallback([&] { ++releases; });
    QPromise<void> first, second;
    first.start();
    second.start();
    QFuture<void> f1 = first.future(), f2 = second.future();
    auto a = BiometricPromptGate::run<int>([f1]() -> QCoro::Task<int> {
        co_await QFuture<void>(f1);
        co_return 7;
    });
    auto b = BiometricPromptGate::run<int>([f2]() -> QCoro::Task<int> {
        co_await QFuture<void>(f2);
        throw platform::StateError(QStringLiteral("cancelled"));
        // Never reached; the throw above ends the coroutine.
        co_return 0;
    });
    EXPECT_EQ(BiometricPromptGate::depth(), 2);
    first.finish();
    EXPECT_EQ(testing_support::runSync(std::move(a)), 7);
    // The second user is still inside, so the first one leaving releases nothing.
    EXPECT_EQ(releases, 0);
    second.finish();
    // The exception reaches the caller, yet the gate still counts this user out and releases.
    EXPECT_THROW(testing_support::runSync(std::move(b)), platform::StateError);
    EXPECT_EQ(BiometricPromptGate::depth(), 0);
    EXPECT_EQ(releases, 1);
    // The callback refers to a local variable, so it must be removed before the test returns.
    BiometricPromptGate::setReleaseCallback({});
}

} // namespace
