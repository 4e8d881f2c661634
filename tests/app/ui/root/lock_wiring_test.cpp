// The lock screens inside the application root: the gate's lock page, the
// lock's and the list selection's steps of the Escape chain.
#include "app/ui/root/lock_wiring.h"

#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_state.h"
#include "app/ui/root/corvane_app.h"
#include "app/ui/shared/root_pages.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/lock/lock_test_support.h"

#include <QTest>

using corvane::LockScreen;
using testing_support::waitUntil;
using vault_test::run;

namespace {

class LockWiringTest : public lock_test::LockTest {
protected:
    void SetUp() override
    {
        LockTest::SetUp();
        corvane::installLockScreens();
        corvane::setMainShellPageFactory([] {
            auto *page = new QLabel(QStringLiteral("main shell"));
            page->setObjectName(QStringLiteral("mainShell"));
            return page;
        });
    }
    void TearDown() override
    {
        app.reset();
        settle();
        corvane::setMainShellPageFactory({});
        corvane::uninstallLockScreens();
        LockTest::TearDown();
    }

    void start()
    {
        app = std::make_unique<corvane::CorvaneApp>();
        app->resize(420, 780);
        app->show();
    }

    QWidget *rootPage() const
    {
        platform::ui::Route *route = app->navigator()->currentRoute();
        return route ? route->content() : nullptr;
    }

    std::unique_ptr<corvane::CorvaneApp> app;
};

TEST_F(LockWiringTest, TheGatesLockUnlocksIntoTheShellAndHoldsEscapeMeanwhile)
{
    corvane::AppFlags::setOnboarded();
    run(store().savePin(QStringLiteral("1234")));

    // A list selection that Escape ends while no lock shows.
    QObject owner;
    corvane::ListSelectionController selection;
    int exits = 0;
    selection.publish(true, false, 1, true);
    selection.bind(&owner, {}, {}, [&] {
        ++exits;
        selection.publish(false, false, 0, true);
    }, {});

    start();
    LockScreen *lock = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        lock = app->findChild<LockScreen *>();
        return lock && LockScreen::isVisible();
    }));
    EXPECT_EQ(LockScreen::current(), lock);

    // While the lock shows, Escape neither ends the selection nor leaves it.
    const int routesBefore = app->navigator()->routes().size();
    app->setFocus();
    QTest::keyClick(app.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(selection.active());
    EXPECT_EQ(app->navigator()->routes().size(), routesBefore);
    EXPECT_TRUE(LockScreen::isVisible());

    // The right PIN replaces the whole root stack with the main shell.
    QPointer<facetkit::PinPadPanelState> state = lock->scaffold()->panel()->state();
    for (const QChar digit : QStringLiteral("1234"))
        state->append(QString(digit));
    ASSERT_TRUE(waitUntil([&] {
        advance(50);
        QWidget *page = rootPage();
        return page && page->objectName() == QStringLiteral("mainShell");
    }));
    EXPECT_EQ(app->navigator()->routes().size(), 1);
    ASSERT_TRUE(waitUntil([] { return !LockScreen::isVisible(); }));

    // With no lock, Escape ends the selection and nothing else.
    app->setFocus();
    QTest::keyClick(app.get(), Qt::Key_Escape);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(selection.active());
    EXPECT_EQ(rootPage()->objectName(), QStringLiteral("mainShell"));
}

} // namespace
