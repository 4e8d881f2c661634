// The road of a new profile through onboarding, on the real root.
#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/pin_pad.h"
#include "app/services/app_flags.h"
#include "app/services/secure_store.h"
#include "app/ui/onboarding/onboarding_pages.h"
#include "app/ui/onboarding/pin_setup_screen.h"
#include "app/ui/onboarding/security_setup_screen.h"
#include "app/ui/onboarding/seed_create_screen.h"
#include "app/ui/onboarding/welcome_screen.h"
#include "app/ui/root/corvane_app.h"
#include "app/ui/shared/root_pages.h"
#include "onboarding_test_support.h"
#include "platform/ui/system_appearance.h"

#include <QCheckBox>
#include <QLabel>

using namespace corvane;

namespace {

using platform::ui::Route;

// A bare page for places where the flow ends. Its object name is what the tests recognise it by.
QWidget *labelled(const QString &name)
{
    auto *label = new QLabel(name);
    label->setObjectName(name);
    return label;
}

class OnboardingFlowTest : public onboarding_test::OnboardingTest {
protected:
    void SetUp() override
    {
        OnboardingTest::SetUp();
        // Fixes the appearance, so the run doesn't depend on the desktop's dark setting.
        platform::ui::SystemAppearance::instance().setDarkForTesting(false);
        installOnboardingPages();
        setLockPageFactory([] { return labelled(QStringLiteral("lock")); });
        setMainShellPageFactory([] { return labelled(QStringLiteral("mainShell")); });
    }
    void TearDown() override
    {
        // The root goes first, while the factories that made its pages are still set.
        app.reset();
        facetkit::setWelcomePageFactory({});
        setLockPageFactory({});
        setPinSetupPageFactory({});
        setMainShellPageFactory({});
        OnboardingTest::TearDown();
    }

    // Plays a program start. The old root is destroyed and the secure store reset, so the new root
    // has to work from what was saved in the keychain and preferences.
    void startRoot()
    {
        app.reset();
        settle();
        SecureStore::resetInstance();
        app = std::make_unique<CorvaneApp>();
        app->resize(480, 820);
        app->show();
    }
    // The page on top of the flow host (or the root's own top page).
    template <typename T>
    T *waitForPage()
    {
        // Looks for a flow host that is itself on top of its navigator, then takes the top page
        // inside it. A page of another type casts to null, so the wait goes on through
        // transitions; null after the limit means that the page didn't come.
        T *found = nullptr;
        waitFor([&] {
            for (auto *host : app->findChildren<facetkit::AuthFlowHost *>()) {
                if (Route::of(host) && Route::of(host)->isCurrent() && host->navigator()->currentRoute())
                    found = qobject_cast<T *>(host->navigator()->currentRoute()->content());
            }
            return found != nullptr;
        });
        return found;
    }
    // Empty when there is no top page or it has no name.
    QString rootPageName()
    {
        Route *top = app->navigator()->currentRoute();
        return top && top->content() ? top->content()->objectName() : QString();
    }
    void enterPin(PinSetupScreen *screen, const QString &pin)
    {
        // The last entry ends the page, and the pad with it.
        QPointer<facetkit::PinPadPanel> panel = screen->panel();
        QTest::keyClicks(panel, pin);
        // A panel that has been deleted counts as finished. Otherwise the pad must be idle before
        // the caller goes on, so the digits of a second entry aren't typed into a busy pad.
        ASSERT_TRUE(waitFor([&] { return !panel || !panel->state()->isBusy(); }));
    }

    std::unique_ptr<CorvaneApp> app;
};

// Follows one profile from the welcome page to the shell, then starts again over what it stored.
TEST_F(OnboardingFlowTest, FromWelcomeToTheShellAndTheLockScreenOnTheNextStart)
{
    startRoot();
    auto *welcome = waitForPage<WelcomeScreen>();
    ASSERT_TRUE(welcome);
    click(welcome->createKeyButton());

    auto *seed = waitForPage<SeedCreateScreen>();
    ASSERT_TRUE(seed);
    EXPECT_FALSE(seed->nextButton()->isEnabled());
    seed->acknowledgeBox()->setChecked(true);
    EXPECT_TRUE(seed->nextButton()->isEnabled());
    // Read before the click, because the next step removes this page; the words are then compared
    // with the stored phrase.
    const QStringList words = seed->words();
    click(seed->nextButton());

    PinSetupScreen *pin = waitForPage<PinSetupScreen>();
    ASSERT_TRUE(pin);
    EXPECT_EQ(vault_test::run(SecureStore::instance().loadMnemonic()), words);
    auto *host = app->findChild<facetkit::AuthFlowHost *>();
    EXPECT_EQ(host->navigator()->routes().size(), 1); // no way back to the phrase
    enterPin(pin, QStringLiteral("4826"));
    // The same PIN again, as its confirmation.
    enterPin(pin, QStringLiteral("4826"));

    auto *security = waitForPage<SecuritySetupScreen>();
    ASSERT_TRUE(security);
    click(security->nextButton());
    ASSERT_TRUE(waitFor([&] { return rootPageName() == QStringLiteral("mainShell"); }));
    // The shell is the sole route left, so nothing of onboarding can be returned to.
    EXPECT_EQ(app->navigator()->routes().size(), 1);
    EXPECT_TRUE(AppFlags::introPending());

    // The next start over the same keychain and preferences asks for the PIN.
    startRoot();
    ASSERT_TRUE(waitFor([&] { return app->findChild<QWidget *>(QStringLiteral("lock")) != nullptr; }));
}

TEST_F(OnboardingFlowTest, AProfileStoppedAfterTheKeysWereMadeSetsItsPinFirst)
{
    // The onboarded flag is set but no PIN has been made, so the start must lead to the PIN page
    // and not to the welcome or lock page.
    AppFlags::setOnboarded();
    startRoot();
    PinSetupScreen *pin = waitForPage<PinSetupScreen>();
    ASSERT_TRUE(pin);
    // The page must not treat this profile as one restored from a phrase.
    EXPECT_FALSE(pin->restored());
}

} // namespace
