/*
 * Picks values on the security setup page the way a user does, through each row's sheet, and
 * compares the row's text with what the preferences hold. The tests cover the defaults, a changed
 * and an unchanged choice, a stored value that is not shown as it stands, and a store that refuses
 * to write. The page is opened after a test has prepared its stored values, so that it starts from
 * them.
 */
#include "app/ui/onboarding/security_setup_screen.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/settings.h"
#include "app/services/app_flags.h"
#include "onboarding_test_support.h"
#include "writes_refused.h"

#include <QLabel>

using corvane::AppFlags;
using corvane::SecuritySetupScreen;

namespace {

using platform::ui::Route;

class SecuritySetupScreenTest : public onboarding_test::OnboardingTest {
protected:
    void open()
    {
        screen = new SecuritySetupScreen;
        showPage(new facetkit::AuthFlowHost(screen));
    }
    // Opens the row's sheet and clicks the choice titled `title`.
    void choose(facetkit::SettingsListRow *row, const QString &title)
    {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QAbstractButton *choice = nullptr;
        ASSERT_TRUE(waitFor([&] {
            // The search covers the whole window, because the sheet is not part of the row that
            // opened it. Hidden buttons are passed over, so a row left from an earlier sheet is
            // not clicked.
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>(QStringLiteral("choiceRow"))) {
                if (button->isVisible() && button->accessibleName() == title)
                    choice = button;
            }
            return choice != nullptr;
        }));
        click(choice);
        settle();
    }
    QLabel *storageError() const
    {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Storage access error: ")))
                return label;
        }
        return nullptr;
    }

    SecuritySetupScreen *screen = nullptr;
};

TEST_F(SecuritySetupScreenTest, AFreshProfileShowsTheDefaults)
{
    open();
    EXPECT_EQ(screen->wipeRow()->options().value, QStringLiteral("5 attempts"));
    EXPECT_EQ(screen->relockRow()->options().value, QStringLiteral("Always"));
}

TEST_F(SecuritySetupScreenTest, ANewThresholdIsStoredAndResetsTheFailedCountTheSameOneWritesNothing)
{
    AppFlags::setPinFailedCount(2);
    open();
    // The default is already 5 attempts, so choosing it again must neither store a threshold nor
    // touch the failed count of 2.
    choose(screen->wipeRow(), QStringLiteral("5 attempts"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("pin_wipe_threshold")));
    EXPECT_EQ(AppFlags::pinFailedCount(), 2);

    // Off is stored as 0. As a real change it also takes the failed count from 2 back to 0.
    choose(screen->wipeRow(), QStringLiteral("Off"));
    EXPECT_EQ(prefs->getInt(QStringLiteral("pin_wipe_threshold")), 0);
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);
    EXPECT_EQ(screen->wipeRow()->options().value, QStringLiteral("Off"));

    // The setting is kept in seconds: 5 * 60 = 300.
    choose(screen->relockRow(), QStringLiteral("After 5 min"));
    EXPECT_EQ(prefs->getInt(QStringLiteral("relock_seconds")), 300);
    EXPECT_EQ(screen->relockRow()->options().value, QStringLiteral("After 5 min"));
}

TEST_F(SecuritySetupScreenTest, AStoredTenSecondsShowsAsThirty)
{
    prefs->setInt(QStringLiteral("relock_seconds"), 10);
    open();
    EXPECT_EQ(screen->relockRow()->options().value, QStringLiteral("After 30 sec"));
}

TEST_F(SecuritySetupScreenTest, AFailedStoreShowsTheErrorAndTheStoredValue)
{
    open();
    {
        // Writes are refused only inside this block. The wait for the error belongs inside it too,
        // so that the attempt has failed before writing works again.
        testing_support::WritesRefused refused(dir.path());
        choose(screen->relockRow(), QStringLiteral("Never"));
        ASSERT_TRUE(waitFor([&] { return storageError() != nullptr; }));
    }
    // The row falls back to the stored choice, Always, which is 0 seconds, and does not keep the
    // refused one.
    EXPECT_EQ(screen->relockRow()->options().value, QStringLiteral("Always"));
    EXPECT_EQ(screen->relockSeconds(), 0);
    // The page still works once the storage does.
    QTest::keyClick(Route::of(storageError()), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return storageError() == nullptr; }));
    choose(screen->relockRow(), QStringLiteral("Never"));
    // Never is stored as -1, since 0 already means Always.
    EXPECT_EQ(prefs->getInt(QStringLiteral("relock_seconds")), -1);
}

} // namespace
