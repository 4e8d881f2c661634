/*
 * Drives the lock screen on the fixture's navigator with a fake window, life cycle and biometrics,
 * and watches the routes, the prompt count and the stored flags. Most tests push a relock over the
 * first page, change one outside condition and run events before they look at the result. The
 * start-up form is pushed by hand, because it decides by other signals and ends in the shell
 * instead of the page below. The failed count, the wipe threshold and the biometric switch live in
 * AppFlags, so a test sets them before it pushes the screen that reads them.
 */
#include "app/ui/lock/lock_screen.h"

#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/facetkit/pin_pad_state.h"
#include "lock_test_support.h"

#include <QLineEdit>
#include <QTest>

using corvane::AppFlags;
using corvane::LockScreen;
using corvane::PinAttemptResult;

using vault_test::run;

namespace {

// Pushes relocks and feeds their pad. PINs go straight into the pad's state here, so these helpers
// do not depend on keyboard focus.
class LockScreenTest : public lock_test::LockTest {
protected:
    // A relock over the page below, as the away detection pushes it.
    LockScreen *pushRelock()
    {
        root->pushRoute(LockScreen::relockRoute());
        settle();
        // Works because a relock route holds the LockScreen itself; for any other content the cast
        // gives null.
        return qobject_cast<LockScreen *>(root->currentRoute()->content());
    }

    // Types a whole PIN and waits until the pad has its answer.
    void typePin(LockScreen *screen, const QString &pin)
    {
        QPointer<LockScreen> guard(screen);
        facetkit::PinPadPanelState *state = screen->scaffold()->panel()->state();
        QPointer<facetkit::PinPadPanelState> stateGuard(state);
        for (const QChar digit : pin)
            state->append(QString(digit));
        // A right PIN can close the screen and take the state with it, so the guard is tested
        // before the state is read.
        testing_support::waitUntil([&] { return !stateGuard || !stateGuard->isBusy() || stateGuard->hasError(); });
        // Past the rejection's hold, so the next PIN can be typed.
        advance(600);
    }

    bool fingerprintShown(LockScreen *screen)
    {
        // The side key carries an accessible name as the fingerprint key and an empty one as the
        // clear key.
        return !screen->scaffold()->panel()->numPad()->sideKey()->accessibleName().isEmpty();
    }
};

TEST_F(LockScreenTest, WithoutALockTheStaticsAnswerAtOnce)
{
    EXPECT_FALSE(LockScreen::isVisible());
    EXPECT_EQ(LockScreen::visibleCount().value(), 0);
    auto waiting = LockScreen::waitUntilUnlocked();
    EXPECT_TRUE(waiting.isReady());
    EXPECT_FALSE(LockScreen::tryBiometricsNow().has_value());

    // The hold counter never goes below zero.
    LockScreen::holdBiometrics(false);
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);
    // Two holds and one release give 1. Had the stray release above left the count at -1, the same
    // three calls would end at 0.
    LockScreen::holdBiometrics(true);
    LockScreen::holdBiometrics(true);
    LockScreen::holdBiometrics(false);
    EXPECT_EQ(corvane::biometricsHoldCount(), 1);
    LockScreen::holdBiometrics(false);
    LockScreen::holdBiometrics(false);
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);
}

TEST_F(LockScreenTest, ALockCountsWhileItLivesAndSetsOnboarded)
{
    ASSERT_FALSE(prefs->contains(QStringLiteral("onboarded")));
    LockScreen *screen = pushRelock();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(LockScreen::isVisible());
    EXPECT_EQ(LockScreen::current(), screen);
    EXPECT_TRUE(prefs->contains(QStringLiteral("onboarded")));
    EXPECT_EQ(screen->scaffold()->titleLabel()->text(), QStringLiteral("Corvane"));

    // Started while the lock is up, so the task stays open until the pop below brings the visible
    // count back to 0.
    auto waiting = LockScreen::waitUntilUnlocked();
    EXPECT_FALSE(waiting.isReady());
    root->currentRoute()->pop();
    settle();
    EXPECT_EQ(LockScreen::visibleCount().value(), 0);
    EXPECT_EQ(LockScreen::current(), nullptr);
    testing_support::runSync(std::move(waiting));
}

TEST_F(LockScreenTest, PinLengthComesFromTheStore)
{
    run(store().savePin(QStringLiteral("123456")));
    LockScreen *screen = pushRelock();
    // The stored length is read through a task, so the pad may still have another length when
    // pushRelock() returns.
    EXPECT_TRUE(testing_support::waitUntil([&] { return screen->scaffold()->panel()->length() == 6; }));
}

// When the biometric prompt starts by itself, and when it waits.
TEST_F(LockScreenTest, ThePromptStartsOnlyWhenTheUserIsHere)
{
    // Start-up goes by the life cycle and a relock by the window's focus. So "relock, focused"
    // prompts although the life cycle is inactive, and "start-up, in the background" waits
    // although the window has the focus.
    const struct {
        const char *what;
        bool enabled;
        bool relock;
        int lifecycle;     // -1 unknown, 0 inactive, 1 resumed
        bool focused;
        int promptsAtStart;
        bool deferred;
    } cases[] = {
        {"off", false, true, 1, true, 0, false},
        {"start-up, state unknown", true, false, -1, false, 1, false},
        {"start-up, resumed", true, false, 1, false, 1, false},
        {"start-up, in the background", true, false, 0, true, 0, true},
        {"relock, focused", true, true, 0, true, 1, false},
        {"relock, unfocused", true, true, 1, false, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp() once. Tearing down first gives each row a new
        // fixture, and the framework's own TearDown() closes the last one.
        TearDown();
        SetUp();
        AppFlags::setBiometricsEnabled(c.enabled);
        if (c.lifecycle >= 0)
            lifecycle->setWindowActive(c.lifecycle == 1);
        // Set without the signal: a focus change sent here would be a return of the user, not a
        // starting state.
        window->focused = c.focused;
        LockScreen *screen = nullptr;
        if (c.relock) {
            screen = pushRelock();
        } else {
            screen = new LockScreen(false);
            root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, screen));
            settle();
        }
        EXPECT_EQ(fingerprintShown(screen), c.enabled);
        EXPECT_EQ(biometrics->prompts, c.promptsAtStart);
        EXPECT_EQ(screen->deferredPrompt(), c.deferred);
        if (c.enabled) {
            EXPECT_EQ(biometrics->lastReason, c.promptsAtStart ? QStringLiteral("Unlock Corvane") : QString());
        }
        // The first return (a resume or the window's focus) runs a deferred
        // prompt, once.
        lifecycle->setWindowActive(true);
        // Both signals arrive, yet a deferred row goes from 0 prompts to 1, not 2. A row that has
        // already prompted and been declined stays at 1.
        window->setFocused(true);
        settle();
        EXPECT_EQ(biometrics->prompts, c.promptsAtStart + (c.deferred ? 1 : 0));
        if (!c.enabled) {
            // With a lock on screen there is a task to wait for even when biometrics are off; the
            // optional is empty only without a lock.
            auto tried = LockScreen::tryBiometricsNow();
            ASSERT_TRUE(tried.has_value());
            testing_support::runSync(std::move(*tried));
            EXPECT_EQ(biometrics->prompts, 0);
        }
    }
}

TEST_F(LockScreenTest, TheHoldDefersThePromptUntilAskedAgain)
{
    AppFlags::setBiometricsEnabled(true);
    // Must come before the push, since a focused relock prompts as soon as it is shown.
    LockScreen::holdBiometrics(true);
    LockScreen *screen = pushRelock();
    EXPECT_EQ(biometrics->prompts, 0);
    EXPECT_TRUE(screen->deferredPrompt());

    // Neither the fingerprint key nor tryBiometricsNow prompts while held.
    screen->scaffold()->panel()->numPad()->sideKey()->click();
    testing_support::runSync(std::move(*LockScreen::tryBiometricsNow()));
    settle();
    EXPECT_EQ(biometrics->prompts, 0);
    EXPECT_TRUE(screen->deferredPrompt());

    LockScreen::holdBiometrics(false);
    testing_support::runSync(std::move(*LockScreen::tryBiometricsNow()));
    EXPECT_EQ(biometrics->prompts, 1);
    EXPECT_FALSE(screen->deferredPrompt());
    // The click and the first tryBiometricsNow() did not raise the window either; only the attempt
    // that really prompted did.
    EXPECT_EQ(window->raised, 1);
    EXPECT_EQ(lockRoutes(), 1) << "the prompt was declined";
}

TEST_F(LockScreenTest, ABiometricUnlockResetsTheCountAndAFailureIsLogged)
{
    AppFlags::setBiometricsEnabled(true);
    AppFlags::setPinFailedCount(3);
    // Keeps the prompt back until the fake is set to fail and the log is being captured; the focus
    // change below then sets it off.
    window->focused = false;
    LockScreen *screen = pushRelock();
    biometrics->fail = true;
    vault_test::LogCapture log;
    window->setFocused(true);
    settle();
    EXPECT_TRUE(log.text().contains(QStringLiteral("[Lock] biometrics failed: no sensor"))) << qPrintable(log.text());
    EXPECT_EQ(lockRoutes(), 1);

    // The fake looks at `fail` before `answer`, so a recognised finger needs both lines.
    biometrics->fail = false;
    biometrics->answer = true;
    screen->scaffold()->panel()->numPad()->sideKey()->click();
    settle();
    EXPECT_EQ(lockRoutes(), 0);
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);
}

// What a complete PIN does on the lock screen.
TEST_F(LockScreenTest, EveryJudgementHasItsReaction)
{
    run(store().savePin(QStringLiteral("1234")));
    run(store().saveDuressPin(QStringLiteral("9999")));
    // Raised once for all rows. The duress row lowers it, so that row has to stay last.
    corvane::setApiUnlocked(true);
    // With a threshold of 5, a wrong PIN after 2 failures makes 3 and leaves two attempts, so no
    // warning; after 3 it makes 4, leaves one and warns once. A threshold of 0 means no wipe, so
    // there is no last attempt to warn about.
    const struct {
        const char *what;
        qint64 threshold;
        qint64 failedBefore;
        QString pin;
        int warnings;
        bool locked;
        bool welcome;
    } cases[] = {
        {"wrong, two left", 5, 2, "1111", 0, true, false},
        {"wrong, one left", 5, 3, "1111", 1, true, false},
        {"wrong, no wipe threshold", 0, 0, "1111", 0, true, false},
        {"right", 5, 3, "1234", 0, false, false},
        {"duress", 5, 0, "9999", 0, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        warnings = 0;
        AppFlags::setPinWipeThreshold(c.threshold);
        AppFlags::setPinFailedCount(c.failedBefore);
        LockScreen *screen = pushRelock();
        typePin(screen, c.pin);
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(lockRoutes(), c.locked ? 1 : 0);
        const bool welcome = root->currentRoute() && root->currentRoute()->findChild<QWidget *>(QStringLiteral("welcomePage"));
        EXPECT_EQ(welcome, c.welcome);
        // A relock and its unlock leave the local API unlocked; only the
        // wipe lowers it.
        EXPECT_EQ(corvane::apiUnlocked(), !c.welcome);
        // A wrong PIN leaves the relock in place. It is taken away here so that the next row does
        // not push a second one over it.
        if (c.locked)
            root->currentRoute()->pop();
        settle();
    }
}

TEST_F(LockScreenTest, TheStartUpUnlockShowsTheShell)
{
    run(store().savePin(QStringLiteral("2580")));
    auto *host = new facetkit::AuthFlowHost(new LockScreen(false));
    root->pushAndRemoveUntil(new platform::ui::Route(platform::ui::RouteKind::page, host));
    settle();
    // The route's content is the AuthFlowHost, so lockRoutes() would not count this screen; it has
    // to be looked up as a child.
    auto *screen = root->findChild<LockScreen *>();
    ASSERT_TRUE(screen);
    screen->scaffold()->panel()->setFocus();
    // Real key events to the focused panel, so the path from the keyboard to the pad is covered
    // too.
    QTest::keyClicks(screen->scaffold()->panel(), QStringLiteral("2580"));
    // The fixture's showMainShell hook pushes the shell and removes all the routes under it, which
    // leaves one.
    ASSERT_TRUE(testing_support::waitUntil([&] { return root->routes().size() == 1 && !LockScreen::isVisible(); }));
    EXPECT_TRUE(root->currentRoute()->findChild<QWidget *>(QStringLiteral("shellPage")));
}

TEST_F(LockScreenTest, ARelockKeepsThePageBelowAndEscapeCannotCloseIt)
{
    run(store().savePin(QStringLiteral("2580")));
    auto *field = new QLineEdit;
    root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, field));
    settle();
    QTest::keyClicks(field, QStringLiteral("half a message"));

    LockScreen *screen = pushRelock();
    EXPECT_FALSE(field->isVisible());
    // Both polite ways out must be refused. Route::pop() is not asked and does close a relock,
    // which is how other tests remove one.
    QTest::keyClick(root->currentRoute(), Qt::Key_Escape);
    root->maybePop();
    settle();
    EXPECT_EQ(lockRoutes(), 1);

    typePin(screen, QStringLiteral("2580"));
    EXPECT_EQ(lockRoutes(), 0);
    EXPECT_TRUE(field->isVisible());
    // The page was only hidden, not rebuilt, so the unsent text is still in the same widget.
    EXPECT_EQ(field->text(), QStringLiteral("half a message"));
}

} // namespace
