/*
 * Drives the About page through a fixture that stands in for the update service: a test taps the
 * row, then delivers the result itself with answerCheck(). Two shared values steer the page.
 * UpdateCheck::active() decides whether the update row exists, and manualUpdateCheckActive() is
 * raised for as long as a manual check or its result sheet is open. The tests follow that second
 * flag through each way a check can end, including a page that is gone and a check that throws.
 */
#include "app/ui/settings/about_rows.h"
#include "platform/core/errors.h"
#include "settings_test_support.h"

#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::waitUntil;

namespace {

class AboutSettingsTest : public settings_test::Fixture {
protected:
    SettingsSectionScreen *openAbout()
    {
        // Set before the page opens, because without an active check there is no row to tap.
        UpdateCheck::active().set(true);
        return openSection(SettingsSection::about);
    }
    static QWidget *spinner(QWidget *page)
    {
        // Looks for a visible ring only, as one may exist hidden while no check runs.
        for (QWidget *ring : page->findChildren<QWidget *>(QStringLiteral("updateCheckSpinner"))) {
            if (ring->isVisible())
                return ring;
        }
        return nullptr;
    }
    QLabel *infoText(const QString &text) const
    {
        QLabel *found = nullptr;
        waitUntil([&] {
            // Searches the whole window, since the result appears in a sheet outside the page.
            // Returns null if the text does not show up in time.
            for (QLabel *label : window->findChildren<QLabel *>()) {
                if (label->isVisible() && label->text() == text)
                    found = label;
            }
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(AboutSettingsTest, TheUpdateRowFollowsTheCheckInUse)
{
    SettingsSectionScreen *page = openSection(SettingsSection::about);
    EXPECT_EQ(rowOf(page, QStringLiteral("checkUpdates")), nullptr);
    EXPECT_EQ(valueOf(page, QStringLiteral("build")), QStringLiteral("53"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC$"))
                    .match(valueOf(page, QStringLiteral("buildDate")))
                    .hasMatch());
    UpdateCheck::active().set(true);
    // The row has to appear on the page that is already open, without opening it again.
    ASSERT_TRUE(waitUntil([&] { return rowOf(page, QStringLiteral("checkUpdates")) != nullptr; }));

    tap(page, QStringLiteral("privacy"));
    tap(page, QStringLiteral("support"));
    EXPECT_EQ(links, QStringList({QStringLiteral("https://corvane.app/privacy"), QStringLiteral("https://corvane.app/support")}));
}

TEST_F(AboutSettingsTest, ManualCheckHoldsTheFlagUntilItsSheetCloses)
{
    SettingsSectionScreen *page = openAbout();
    tap(page, QStringLiteral("checkUpdates"));
    ASSERT_TRUE(waitUntil([&] { return spinner(page) != nullptr; }));
    EXPECT_TRUE(manualUpdateCheckActive().value());
    tap(page, QStringLiteral("checkUpdates")); // while the spinner shows
    // The second tap came while the first check was unanswered and must not start another.
    EXPECT_EQ(checks, 1);

    answerCheck(UpdateCheckResult::upToDate);
    QLabel *text = infoText(QStringLiteral("You have the latest version."));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(spinner(page), nullptr);
    EXPECT_TRUE(manualUpdateCheckActive().value());
    // The answer alone leaves the flag up; closing the sheet that holds the text is what lowers
    // it.
    QTest::keyClick(platform::ui::Route::of(text), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !manualUpdateCheckActive().value(); }));

    // A failed check says so, and a found one goes to the offer.
    tap(page, QStringLiteral("checkUpdates"));
    answerCheck(UpdateCheckResult::failed);
    text = infoText(QStringLiteral("Could not check for updates. Try again later."));
    ASSERT_NE(text, nullptr);
    QTest::keyClick(platform::ui::Route::of(text), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !manualUpdateCheckActive().value(); }));

    UpdateCheck::available().set(UpdateInfo{QStringLiteral("9.9"), 99, QUrl(QStringLiteral("https://corvane.app/d"))});
    tap(page, QStringLiteral("checkUpdates"));
    answerCheck(UpdateCheckResult::found);
    ASSERT_TRUE(waitUntil([&] { return offered == QStringList{QStringLiteral("9.9")}; }));
    // A found update opens no result sheet here, so the flag is already down once the offer has
    // been made.
    EXPECT_FALSE(manualUpdateCheckActive().value());
}

TEST_F(AboutSettingsTest, TheFlagFallsWhenThePageGoesOrTheCheckFails)
{
    SettingsSectionScreen *page = openAbout();
    tap(page, QStringLiteral("checkUpdates"));
    ASSERT_TRUE(waitUntil([] { return manualUpdateCheckActive().value(); }));
    navigator->removeRoute(navigator->routes().last());
    // Runs the deferred deletion now, so that the page is really destroyed before the answer
    // arrives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    answerCheck(UpdateCheckResult::upToDate);
    ASSERT_TRUE(waitUntil([] { return !manualUpdateCheckActive().value(); }));
    QCoreApplication::processEvents();
    // With its page gone, the late answer must lower the flag without opening a sheet.
    for (QLabel *label : window->findChildren<QLabel *>())
        EXPECT_NE(label->text(), QStringLiteral("You have the latest version."));

    // A check that throws.
    SettingsCalls calls = settingsCalls();
    calls.checkNow = []() -> QCoro::Task<UpdateCheckResult> {
        throw platform::StateError(QStringLiteral("no network"));
        // Never reached, but it makes the lambda a coroutine. The exception then surfaces where
        // the task is awaited instead of leaving the call itself.
        co_return UpdateCheckResult::failed;
    };
    setSettingsCalls(calls);
    page = openAbout();
    tap(page, QStringLiteral("checkUpdates"));
    ASSERT_TRUE(waitUntil([] { return !manualUpdateCheckActive().value(); }));
    EXPECT_EQ(spinner(page), nullptr);
    EXPECT_FALSE(page->aboutRows()->checking());
}

} // namespace
