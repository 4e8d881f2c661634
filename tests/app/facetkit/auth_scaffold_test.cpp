/*
 * Exercises a scaffold that shows its body either across the whole window or in a centred card
 * over a wallpaper, and a flow host that keeps its own navigator inside such a scaffold. The tests
 * show real windows, resize them or push and pop routes, let pending events run, and then read
 * geometry, focus and route stacks. Each test creates a UiStateGuard before anything else, since
 * several of them change state shared by the whole process: the navigator's animation switch and
 * the welcome page factory.
 */
#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/matrix_wallpaper.h"
#include "platform/core/errors.h"
#include "platform/ui/navigator.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace facetkit;
using namespace platform::ui;
using testing_support::waitUntil;

namespace {

// The text doubles as the object name, so a test can tell through objectName() which page a route
// holds. The label has no parent, so the caller must hand it to something that takes it over.
QWidget *labelled(const QString &text)
{
    auto *page = new QLabel(text);
    page->setObjectName(text);
    return page;
}

} // namespace

TEST(AuthScaffoldTest, MovesIntoTheCardAtTheBreakpointKeepingTextAndFocus)
{
    testing_support::UiStateGuard guard;
    auto *body = new QWidget;
    auto *field = new QLineEdit(body);
    (new QVBoxLayout(body))->addWidget(field);
    AuthScaffold scaffold(nullptr, body);
    // One pixel below the breakpoint: the body starts without a card, and the first case, at 600,
    // moves it into one.
    scaffold.resize(599, 1000);
    scaffold.show();
    scaffold.activateWindow();
    // A widget has focus only in an active window, so the typing and every hasFocus() check below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scaffold));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("seed words"));

    EXPECT_FALSE(scaffold.showsCard());
    EXPECT_FALSE(scaffold.wallpaper()->isVisible());
    EXPECT_EQ(scaffold.inner()->size(), QSize(599, 1000));

    struct Case {
        QSize window;
        bool card;
        QSize cardSize;
    };
    // The expected heights fit 85% of the window with a limit of 720: 700 gives 595, while 1000
    // and 900 would give 850 and 765 and stop at 720. The third row drops under the breakpoint
    // again, so the body leaves the card and enters it a second time.
    const Case cases[] = {
        {{600, 1000}, true, {480, 720}},
        {{600, 700}, true, {480, 595}},
        {{599, 700}, false, {}},
        {{1200, 900}, true, {480, 720}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window.width());
        scaffold.resize(c.window);
        QApplication::processEvents();
        EXPECT_EQ(scaffold.showsCard(), c.card);
        EXPECT_EQ(scaffold.wallpaper()->isVisible(), c.card);
        if (c.card) {
            EXPECT_EQ(scaffold.cardGeometry().size(), c.cardSize);
            EXPECT_EQ(scaffold.cardGeometry().center(), scaffold.rect().center());
            EXPECT_EQ(scaffold.inner()->size(), c.cardSize);
        } else {
            EXPECT_EQ(scaffold.inner()->size(), c.window);
        }
        // Qt drops the focus of a widget that moves to another parent, so text and focus are
        // checked after each switch and not just at the end.
        EXPECT_EQ(field->text(), QStringLiteral("seed words"));
        EXPECT_TRUE(field->hasFocus());
    }
}

TEST(AuthScaffoldTest, TheScreensOfAFlowDrawNoCardOfTheirOwn)
{
    testing_support::UiStateGuard guard;
    Navigator::setAnimationsEnabled(false);
    auto *pageScaffold = new AuthScaffold(nullptr, labelled(QStringLiteral("first")));
    AuthFlowHost host(pageScaffold);
    host.resize(900, 800);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // At 900 the host's own scaffold draws the card. The scaffold inside it is marked by
    // AuthEmbeddedScope and stays plain at the same width, or one card would stand inside another.
    EXPECT_TRUE(host.scaffold()->showsCard());
    EXPECT_TRUE(AuthEmbeddedScope::of(pageScaffold));
    EXPECT_FALSE(pageScaffold->showsCard());
    EXPECT_TRUE(host.scaffold()->inner()->isAncestorOf(pageScaffold));
}

// Two navigators are nested: root holds "before" and the host, and the host's navigator holds
// "first" and "second". Popping root goes to the inner stack first, so the first pop leaves 2
// routes outside and 1 inside; the second finds the flow on its first page and removes the host
// itself.
TEST(AuthFlowHostTest, BackWalksThroughTheFlowBeforeLeavingIt)
{
    testing_support::UiStateGuard guard;
    Navigator::setAnimationsEnabled(false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new Navigator;
    layout->addWidget(root);
    root->pushRoute(new Route(RouteKind::page, labelled(QStringLiteral("before"))));
    auto *host = new AuthFlowHost(labelled(QStringLiteral("first")));
    root->pushRoute(new Route(RouteKind::page, host));
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    host->navigator()->pushRoute(new Route(RouteKind::page, labelled(QStringLiteral("second"))));
    QApplication::processEvents();
    ASSERT_EQ(host->navigator()->routes().size(), 2);

    EXPECT_TRUE(root->maybePop());
    QApplication::processEvents();
    EXPECT_EQ(root->routes().size(), 2);
    EXPECT_EQ(host->navigator()->routes().size(), 1);

    EXPECT_TRUE(root->maybePop());
    QApplication::processEvents();
    ASSERT_EQ(root->routes().size(), 1);
    EXPECT_EQ(root->currentRoute()->content()->objectName(), QStringLiteral("before"));
}

TEST(AuthFlowHostTest, RestartLeavesOneFlowOnTheWelcomePage)
{
    testing_support::UiStateGuard guard;
    Navigator::setAnimationsEnabled(false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *root = new Navigator;
    layout->addWidget(root);
    for (const char *name : {"one", "two", "three"})
        root->pushRoute(new Route(RouteKind::page, labelled(QString::fromLatin1(name))));
    window.resize(800, 600);
    window.show();
    QWidget *deep = root->currentRoute()->content();

    // With no factory the restart must fail before it touches a route, so all three are still
    // there afterwards.
    setWelcomePageFactory({});
    EXPECT_EQ(testing_support::errorOf<platform::StateError>([&] { restartAuthFlow(deep); }),
              QStringLiteral("No welcome page is installed"));
    EXPECT_EQ(root->routes().size(), 3);

    setWelcomePageFactory([] { return labelled(QStringLiteral("welcome")); });
    // deep only serves to find the navigator to restart. Its page goes away with the old routes,
    // so it must not be used after this call.
    restartAuthFlow(deep);
    ASSERT_EQ(root->routes().size(), 1);
    // Removed pages may still be waiting for their deferred deletion and would be counted as
    // children, so those events are delivered before counting.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->findChildren<QLabel *>().size(), 1);
    auto *host = qobject_cast<AuthFlowHost *>(root->currentRoute()->content());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->navigator()->currentRoute()->content()->objectName(), QStringLiteral("welcome"));
    // The factory outlives the test, so it is emptied again for whatever runs next.
    setWelcomePageFactory({});
}
