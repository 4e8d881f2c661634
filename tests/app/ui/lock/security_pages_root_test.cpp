// The PIN change, duress PIN and owner confirmation pages on the program's
// real root, after an unlock, typed into as a person types.
#include "app/crypto/bip39.h"
#include "app/services/identity_service.h"
#include "app/ui/lock/change_pin_screen.h"
#include "app/ui/lock/confirm_owner.h"
#include "app/ui/lock/duress_pin_screen.h"
#include "app/ui/program_test_support.h"
#include "app/ui/shared/warning_hint_card.h"
#include "platform/ui/route.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::waitUntil;

namespace {

// The base class supplies the program itself: root, window, store(), shell() and lockScreen(). The
// helpers here reach a page through the navigator's current route and poll for it, because pages
// and PIN checks finish on later turns of the event loop.
class SecurityPagesRootTest : public program_test::ProgramTest {
protected:
    // A profile with the PIN 2580, as the onboarding leaves it.
    void makeProfile()
    {
        // The key pair, the PIN and both flags are in place before startUnlocked starts the
        // program, so it comes up on the lock screen and not in the onboarding.
        vault_test::run(IdentityService::createIdentity(generateMnemonic()));
        vault_test::run(store().savePin(QStringLiteral("2580")));
        AppFlags::setOnboarded();
        AppFlags::setNameOfferAsked(); // offered at the first start
    }

    // Starts the program anew and unlocks it with 2580.
    void startUnlocked(QSize size = {1000, 760})
    {
        // The order matters: the old window goes first, settle() lets its pending work run out,
        // and the process state is reset before the next program reads it. The stored profile has
        // to outlive this, since the unlock below needs its PIN.
        window.reset();
        settle();
        resetProcessState();
        startProgram();
        window->resize(size);
        // The next line dereferences lockScreen(), so it has to exist by then.
        ASSERT_TRUE(waitUntil([&] { return lockScreen() != nullptr; }));
        ASSERT_TRUE(type(lockScreen()->scaffold()->panel(), QStringLiteral("2580")));
        // The unlock counts as done when the shell has its keys, not as soon as the shell exists.
        // Tests that open pages over the shell rely on both.
        ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }));
    }

    platform::ui::Navigator *navigator() const { return root->navigator(); }

    // Types as a person does and waits for the pad's answer.
    [[nodiscard]] static bool type(facetkit::PinPadPanel *panel, const QString &pin)
    {
        // The last digit can close the page and delete its pad. The guarded pointer then turns
        // null, which the wait below takes as an answer; the raw panel would dangle there.
        QPointer<facetkit::PinPadPanel> pad(panel);
        if (!typePin(panel, pin))
            return false;
        // Waits until the pad is neither checking a PIN nor showing an error. The outcome is not
        // returned: true means the PIN was typed, not that it was accepted, so callers check the
        // step or the result afterwards.
        waitUntil([&] { return !pad || (!pad->state()->isBusy() && !pad->state()->hasError()); }, 15000);
        settle();
        return true;
    }
    template <typename Page>
    Page *shownPage() const
    {
        // The lambda looks the page up afresh at each poll, since the route may still be changing.
        // A route with content of another type casts to null, and so the wait goes on.
        Page *page = nullptr;
        waitUntil([&] {
            page = navigator()->currentRoute() ? qobject_cast<Page *>(navigator()->currentRoute()->content()) : nullptr;
            return page && page->isVisible();
        });
        return page;
    }
    facetkit::PinPadPanel *confirmPad() const
    {
        facetkit::PinPadPanel *pad = nullptr;
        waitUntil([&] {
            // The pad is found by its object name below the current route, because confirmOwner
            // pushes its page itself and hands the test no pointer to it.
            pad = navigator()->currentRoute()->findChild<facetkit::PinPadPanel *>(QStringLiteral("confirmPinPad"));
            return pad && pad->isVisible();
        });
        return pad;
    }
    bool welcomeShown() const
    {
        // The search starts at the root and not at a route, so it also works once a wipe has
        // replaced the routes the test had opened.
        return waitUntil([&] {
            auto *welcome = root->findChild<QWidget *>(QStringLiteral("welcomeScreen"));
            return welcome && welcome->isVisible();
        });
    }
};

// The three parts build on one another: the change turns 2580 into 1357, and both later pages then
// ask for 1357. Their order can't be swapped without changing the PINs.
TEST_F(SecurityPagesRootTest, EachPageWalksItsStepsOverTheShell)
{
    makeProfile();
    startUnlocked();

    // The PIN change: 2580, then 1357 twice.
    auto changed = navigator()->push<bool>(ChangePinScreen::route());
    auto *change = shownPage<ChangePinScreen>();
    ASSERT_TRUE(change);
    ASSERT_TRUE(type(change->panel(), QStringLiteral("2580")));
    // The accepted current PIN moves the page from its first step to the one for the new PIN. A
    // refused 2580 would leave it where it was and fail here, before 1357 is typed.
    ASSERT_EQ(change->step(), PinStep::fresh);
    ASSERT_TRUE(type(change->panel(), QStringLiteral("1357")));
    ASSERT_EQ(change->step(), PinStep::confirm);
    ASSERT_TRUE(type(change->panel(), QStringLiteral("1357")));
    ASSERT_TRUE(waitUntil([&] { return changed.isReady(); }));
    // The PIN change pops without a value, so the result is nullopt, although the route was pushed
    // for a bool.
    EXPECT_EQ(testing_support::runSync(std::move(changed)), std::nullopt);
    EXPECT_TRUE(vault_test::run(store().verifyPin(QStringLiteral("1357"))));

    // The duress PIN: the new main PIN, then 8642 twice; it pops with true.
    auto enabled = navigator()->push<bool>(DuressPinScreen::route());
    auto *duress = shownPage<DuressPinScreen>();
    ASSERT_TRUE(duress);
    ASSERT_TRUE(type(duress->panel(), QStringLiteral("1357")));
    // The warning card has to be visible by the time the current PIN is accepted, before a duress
    // PIN is chosen.
    EXPECT_TRUE(duress->card()->isVisible());
    ASSERT_TRUE(type(duress->panel(), QStringLiteral("8642")));
    ASSERT_TRUE(type(duress->panel(), QStringLiteral("8642")));
    ASSERT_TRUE(waitUntil([&] { return enabled.isReady(); }));
    EXPECT_EQ(testing_support::runSync(std::move(enabled)), std::optional<bool>(true));
    EXPECT_TRUE(vault_test::run(store().verifyDuressPin(QStringLiteral("8642"))));

    // The owner check before deleting the profile: the PIN page over the
    // shell, the new PIN, true.
    auto confirmed = confirmOwner(shell(), QStringLiteral("Delete profile"));
    // The task from confirmOwner is held while the PIN is typed, and it becomes ready when the
    // page has its answer.
    facetkit::PinPadPanel *pad = confirmPad();
    ASSERT_TRUE(pad);
    ASSERT_TRUE(type(pad, QStringLiteral("1357")));
    ASSERT_TRUE(waitUntil([&] { return confirmed.isReady(); }));
    EXPECT_TRUE(testing_support::runSync(std::move(confirmed)));
    // One route left means that the three pages have popped and the shell is on top again.
    EXPECT_EQ(navigator()->routes().size(), 1);
    EXPECT_TRUE(shell()->isVisible());
}

// The duress PIN typed as the current PIN of either page, or on the
// confirmation page, erases the profile and the welcome page replaces all.
TEST_F(SecurityPagesRootTest, TheDuressPinOnAnyPageWipesAndShowsTheWelcomePage)
{
    // Each pass makes a new profile, because the pass before it has erased the last one.
    for (const char *where : {"change", "duress", "confirm"}) {
        SCOPED_TRACE(where);
        makeProfile();
        vault_test::run(store().saveDuressPin(QStringLiteral("9999")));
        startUnlocked();
        facetkit::PinPadPanel *pad = nullptr;
        // Filled in the third pass alone. It lives outside the branches so that the task is still
        // there after the wipe, when its answer is checked.
        std::optional<QCoro::Task<bool>> confirmed;
        if (QLatin1String(where) == QLatin1String("change")) {
            navigator()->pushRoute(ChangePinScreen::route());
            pad = shownPage<ChangePinScreen>()->panel();
        } else if (QLatin1String(where) == QLatin1String("duress")) {
            navigator()->pushRoute(DuressPinScreen::route());
            pad = shownPage<DuressPinScreen>()->panel();
        } else {
            confirmed.emplace(confirmOwner(shell(), QStringLiteral("Log out")));
            pad = confirmPad();
        }
        ASSERT_TRUE(pad);
        ASSERT_TRUE(type(pad, QStringLiteral("9999")));
        ASSERT_TRUE(welcomeShown());
        // The welcome page took the place of both the shell and the page above it: one route
        // remains, and shell() is null.
        EXPECT_EQ(navigator()->routes().size(), 1);
        EXPECT_FALSE(shell());
        // Asked of the store and not of the pages, so a welcome page shown over data that is still
        // there would fail.
        EXPECT_FALSE(vault_test::run(store().hasKeyPair()));
        EXPECT_FALSE(vault_test::run(store().hasPin()));
        // The waiting confirmOwner must still finish, and with false. With true its caller would
        // go on with the log-out as if the owner had agreed.
        if (confirmed) {
            ASSERT_TRUE(waitUntil([&] { return confirmed->isReady(); }));
            EXPECT_FALSE(testing_support::runSync(std::move(*confirmed)));
        }
    }
}

// Pictures of every page in every step over the real window for a person to
// look at: light and dark, text scale 1.0 and 1.4, English, Arabic and
// Bengali, wide and narrow. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='SecurityPagesRootTest.Pictures'
TEST_F(SecurityPagesRootTest, Pictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    // Checked before a profile is made, so an ordinary run skips the test at once.
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    makeProfile();
    struct Look {
        const char *theme;
        double scale;
        const char *locale;
    };
    // Six looks in two sizes make 12 starts of the program. Each takes three pictures of either
    // PIN page and one of the confirmation, 7 in all, which gives 84 files.
    const Look looks[] = {{"light", 1.0, "en"}, {"dark", 1.0, "en"}, {"light", 1.4, "en"},
                          {"dark", 1.4, "ar"},  {"light", 1.0, "ar"}, {"light", 1.4, "bn"}};
    for (const QSize size : {QSize(1000, 760), QSize(420, 760)}) {
        for (const Look &look : looks) {
            // The settings are stored before startUnlocked, so the new program is built with them.
            AppFlags::setThemeModeKey(QString::fromLatin1(look.theme));
            AppFlags::setTextScale(look.scale);
            AppFlags::setLocaleCode(QString::fromLatin1(look.locale));
            startUnlocked(size);
            // The scale 1.0 is written as "1", so a file is called, for example,
            // change-1current-light-1-en-1000.png. The width keeps the two sizes from overwriting
            // each other.
            const QString name = QStringLiteral("%1-%2-%3-%4")
                                     .arg(QString::fromLatin1(look.theme))
                                     .arg(look.scale)
                                     .arg(QString::fromLatin1(look.locale))
                                     .arg(size.width());
            const auto shoot = [&](const QString &page) {
                // The condition is never true, so this is a plain pause that lets the page come to
                // rest before the picture.
                waitUntil([] { return false; }, 250);
                EXPECT_TRUE(window->grab().save(QDir(out).filePath(page + QLatin1Char('-') + name + ".png")));
            };
            // Walks a page up to its confirm step and pops it there. The new PIN is typed once and
            // not repeated, so nothing is saved and 2580 still unlocks the next start, which the
            // single makeProfile above depends on.
            const auto walk = [&](auto *page, const QString &prefix, const QString &fresh) {
                shoot(prefix + QStringLiteral("-1current"));
                ASSERT_TRUE(type(page->panel(), QStringLiteral("2580")));
                shoot(prefix + QStringLiteral("-2fresh"));
                ASSERT_TRUE(type(page->panel(), fresh));
                shoot(prefix + QStringLiteral("-3confirm"));
                navigator()->currentRoute()->pop();
                settle();
            };
            navigator()->pushRoute(ChangePinScreen::route());
            walk(shownPage<ChangePinScreen>(), QStringLiteral("change"), QStringLiteral("1357"));
            navigator()->pushRoute(DuressPinScreen::route());
            walk(shownPage<DuressPinScreen>(), QStringLiteral("duress"), QStringLiteral("8642"));
            auto confirmed = confirmOwner(shell(), QStringLiteral("Delete profile"));
            ASSERT_TRUE(confirmPad());
            shoot(QStringLiteral("confirm"));
            // Popping the page without a PIN also completes the task. It is awaited here, before
            // the next pass takes down the shell it was given.
            navigator()->currentRoute()->pop();
            settle();
            ASSERT_TRUE(waitUntil([&] { return confirmed.isReady(); }));
        }
    }
}

} // namespace
