/*
 * Checks when the warning before the last PIN attempt appears and how it ends. Each test stores a
 * wipe threshold and a count of failed attempts, then warn() starts the real check on a bare
 * window with a single page. The check is a coroutine, so its flag tells whether it is still
 * waiting for the sheet to be closed or has run to its end.
 */
#include "app/ui/lock/last_attempt_warning.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/pin_guard.h"
#include "platform/storage/preferences.h"
#include "platform/ui/navigator.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using corvane::AppFlags;
using namespace platform::ui;
using testing_support::waitUntil;

namespace {

class LastAttemptWarningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Navigator::setAnimationsEnabled(false);
        // Each test writes to its own file in a temporary folder. The flags are reset after the
        // switch so that no value from earlier preferences stays in use.
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        AppFlags::resetState();
        corvane::installLastAttemptWarning();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *root = new Navigator;
        layout->addWidget(root);
        screen = new QWidget;
        root->pushRoute(new Route(RouteKind::page, screen));
        window->resize(800, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window goes first and its pending events run while the warning and the preferences
        // are still in place; only then are those taken away.
        window.reset();
        QCoreApplication::processEvents();
        corvane::setLastAttemptWarning({});
        AppFlags::resetState();
        platform::Preferences::setInstance(nullptr);
    }

    // Starts the check after a wrong PIN; true once it has finished.
    std::shared_ptr<bool> warn()
    {
        auto finished = std::make_shared<bool>(false);
        // The lambda is a temporary, so the page and the flag are passed as parameters, which are
        // copied into the coroutine; captures would die with the lambda at the first suspension.
        task.emplace([](QPointer<QObject> context, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await corvane::maybeWarnLastAttempt(context);
            *done = true;
        }(screen, finished));
        QCoreApplication::processEvents();
        return finished;
    }

    testing_support::UiStateGuard guard;
    QTemporaryDir dir;
    corvane::LocaleScope locale{QLocale(QStringLiteral("en"))};
    std::unique_ptr<QWidget> window;
    QWidget *screen = nullptr;
    std::optional<QCoro::Task<void>> task;
};

} // namespace

TEST_F(LastAttemptWarningTest, OneAttemptLeftShowsTheSheetUntilClosed)
{
    // A threshold of 5 with 4 failures leaves 5 - 4 = 1 attempt.
    AppFlags::setPinWipeThreshold(5);
    AppFlags::setPinFailedCount(4);
    std::shared_ptr<bool> finished = warn();
    facetkit::ActionButton *button = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (button = window->findChild<facetkit::ActionButton *>()) != nullptr; }));
    QStringList texts;
    for (QLabel *label : window->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "This is your last attempt. One more wrong PIN and the profile with all its data will be deleted.")));
    EXPECT_EQ(window->findChildren<facetkit::ActionButton *>().size(), 1);
    EXPECT_EQ(button->label(), QStringLiteral("Close"));
    auto *icon = window->findChild<facetkit::AppBottomSheetInfoIcon *>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon(), QStringLiteral("warning_amber"));
    EXPECT_EQ(icon->color(), QColor(0xFFDE3B3B));
    // The check must still be waiting here; it ends only after the click on the button.
    EXPECT_FALSE(*finished);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return *finished; }));
}

TEST_F(LastAttemptWarningTest, TwoAttemptsLeftShowNothing)
{
    // 5 - 3 = 2 attempts are left, so the check ends by itself without a click.
    AppFlags::setPinWipeThreshold(5);
    AppFlags::setPinFailedCount(3);
    std::shared_ptr<bool> finished = warn();
    EXPECT_TRUE(waitUntil([&] { return *finished; }));
    EXPECT_EQ(window->findChild<facetkit::ActionButton *>(), nullptr);
}
