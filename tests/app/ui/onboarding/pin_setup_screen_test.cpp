/*
 * Types PINs into the page's pad and checks the outcome in the pad's own state, in the storage
 * behind it and in the page that comes next. The fixture puts the page in an AuthFlowHost with a
 * navigator of its own, so page changes are read from the host and not from the window's root
 * navigator. Each test opens the page, enters a PIN twice and follows one outcome: a mismatch, a
 * completed save or a failed one. A completed save removes the page, so later code has to check
 * that it still exists.
 */
#include "app/ui/onboarding/pin_setup_screen.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/services/app_flags.h"
#include "app/services/secure_store.h"
#include "app/ui/onboarding/security_setup_screen.h"
#include "onboarding_test_support.h"

#include <QLabel>

#include <chrono>

using corvane::PinSetupScreen;
using namespace std::chrono_literals;

namespace {

using platform::ui::Route;

class PinSetupScreenTest : public onboarding_test::OnboardingTest {
protected:
    void open(bool restored = false)
    {
        screen = new PinSetupScreen(restored);
        host = new facetkit::AuthFlowHost(screen);
        showPage(host);
    }
    facetkit::PinPadPanel *panel() const { return screen->panel(); }
    // Types a whole PIN and waits until the pad has judged it (a rejected
    // entry is held for a moment on the clock). The entry that completes
    // the setup ends the page, and the pad with it.
    void enter(const QString &pin)
    {
        // The pad can be destroyed while the waits below run, so a guarded pointer holds it and
        // both conditions test it before use.
        QPointer<facetkit::PinPadPanel> pad = panel();
        QTest::keyClicks(pad, pin);
        // A rejected entry shows its error while the pad is still busy. Waiting for idle alone
        // would time out, because the hold ends only once the clock is advanced below.
        ASSERT_TRUE(waitFor([&] { return !pad || !pad->state()->isBusy() || pad->state()->hasError(); }));
        if (pad && pad->state()->hasError()) {
            clock.advance(facetkit::PinPadPanelState::kRejectedHold);
            ASSERT_TRUE(waitFor([&] { return !pad || !pad->state()->isBusy(); }));
        }
    }
    // Null while no such label is visible, so tests can wait on it both for the sheet to appear
    // and for it to go.
    QLabel *sheetMessage() const
    {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Storage access error: ")))
                return label;
        }
        return nullptr;
    }
    bool securitySetupShown() const
    {
        // A single route means the security setup replaced the PIN page instead of covering it, so
        // nothing is left to go back to.
        return host->navigator()->routes().size() == 1
               && qobject_cast<corvane::SecuritySetupScreen *>(host->navigator()->currentRoute()->content());
    }

    QPointer<PinSetupScreen> screen;
    facetkit::AuthFlowHost *host = nullptr;
};

TEST_F(PinSetupScreenTest, AMismatchStartsOverWithTheChosenLength)
{
    open();
    EXPECT_EQ(panel()->prompt(), QStringLiteral("Create a PIN code"));
    ASSERT_TRUE(panel()->dots()->plusKey());
    // The pad starts at four digits, the length the other tests type, so two clicks give 4 + 2 =
    // 6.
    click(panel()->dots()->plusKey());
    click(panel()->dots()->plusKey());
    EXPECT_EQ(panel()->length(), 6);

    enter(QStringLiteral("135791"));
    EXPECT_TRUE(screen->repeating());
    EXPECT_EQ(panel()->prompt(), QStringLiteral("Repeat the PIN code"));
    EXPECT_FALSE(panel()->dots()->plusKey()); // the picker only before the first entry

    enter(QStringLiteral("135790"));
    EXPECT_FALSE(screen->repeating());
    EXPECT_EQ(panel()->prompt(), QStringLiteral("Create a PIN code"));
    EXPECT_EQ(panel()->length(), 6);
    EXPECT_TRUE(panel()->dots()->plusKey());
    EXPECT_FALSE(keychain->items().contains(corvane::SecureStore::kPinHash));
}

TEST_F(PinSetupScreenTest, WithoutBiometricsTheSecuritySetupFollowsAndBiometricsAreOff)
{
    open();
    enter(QStringLiteral("2468"));
    enter(QStringLiteral("2468"));
    ASSERT_TRUE(waitFor([&] { return securitySetupShown(); }));
    // The pointer is null once the page has been destroyed, so the flag is read only if the page
    // is still there.
    EXPECT_FALSE(screen && screen->biometricsAvailable());
    EXPECT_TRUE(vault_test::run(corvane::SecureStore::instance().verifyPin(QStringLiteral("2468"))));
    EXPECT_EQ(prefs->getBool(QStringLiteral("biometrics_enabled")), false);
    EXPECT_FALSE(corvane::AppFlags::introPending());
}

TEST_F(PinSetupScreenTest, AFailedSaveShowsTheStorageErrorAndAsksAgain)
{
    vault_test::LogCapture log;
    // The hook throws whatever the key, so the two entries match and it is the save after them
    // that fails.
    keychain->beforeWrite = [](const QString &) {
        throw platform::PlatformException(QStringLiteral("access_denied"), QStringLiteral("Access denied"));
    };
    open();
    enter(QStringLiteral("9731"));
    enter(QStringLiteral("9731"));
    ASSERT_TRUE(waitFor([&] { return sheetMessage() != nullptr; }));
    EXPECT_EQ(sheetMessage()->text(), QStringLiteral("Storage access error: Access denied"));
    EXPECT_FALSE(screen->repeating());
    EXPECT_EQ(panel()->prompt(), QStringLiteral("Create a PIN code"));
    EXPECT_FALSE(panel()->state()->isBusy());
    EXPECT_TRUE(vault_test::LogCapture::text().contains(QStringLiteral("[PinSetup] save failed: Access denied")));
    EXPECT_FALSE(vault_test::LogCapture::text().contains(QStringLiteral("9731")));

    // The keychain recovers: the same steps now succeed.
    keychain->beforeWrite = nullptr;
    // The key goes to the route that holds the message, so Escape closes the sheet and not the
    // page under it.
    QTest::keyClick(Route::of(sheetMessage()), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return sheetMessage() == nullptr; }));
    enter(QStringLiteral("9731"));
    enter(QStringLiteral("9731"));
    ASSERT_TRUE(waitFor([&] { return securitySetupShown(); }));
    EXPECT_TRUE(vault_test::run(corvane::SecureStore::instance().verifyPin(QStringLiteral("9731"))));
}

} // namespace
