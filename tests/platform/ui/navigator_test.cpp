/*
 * Exercises a stack of routes inside a real, active window: pushing, popping, replacing, closing
 * by click or Escape, focus and transitions. The fixture puts one page with a focused field on a
 * root navigator, and most tests lay small cards over it. Pushing and popping change the stack at
 * once, while the result reaches the awaiting task later, so tests check the stack right after a
 * call and then finish the task with runSync. Some tests nest one navigator in another to check
 * that each keeps its own stack and that keys and focus go to the right one.
 */
#include "platform/ui/navigator.h"
#include "test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace platform::ui;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// A window whose whole area is a root navigator with one page on it.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With animations off a route is in place as soon as it is pushed, so tests need not wait
        // for transitions. The switch is static and would carry over to other tests, hence the
        // reset in TearDown.
        Navigator::setAnimationsEnabled(false);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        layout->addWidget(navigator);
        window->resize(800, 600);

        auto *content = new QWidget;
        auto *pageLayout = new QVBoxLayout(content);
        pageField = new QLineEdit;
        pageLayout->addWidget(pageField);
        pageRoute = new Route(RouteKind::page, content);
        navigator->pushRoute(pageRoute);

        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // This field is where focus must return after a route closes, so it has to hold the focus
        // before a test begins.
        pageField->setFocus();
        ASSERT_TRUE(waitUntil([&] { return pageField->hasFocus(); }));
    }
    void TearDown() override
    {
        window.reset();
        Navigator::setAnimationsEnabled(true);
    }

    // A translucent route holding a small card with one field.
    Route *sheet(bool dismissible, QLineEdit **field = nullptr)
    {
        auto *card = new QWidget;
        // Much smaller than the 800 by 600 window, so a point such as (5, 5) lies on the barrier
        // and not on the card.
        card->setFixedSize(200, 120);
        auto *layout = new QVBoxLayout(card);
        auto *edit = new QLineEdit;
        layout->addWidget(edit);
        if (field)
            *field = edit;
        auto *route = new Route(RouteKind::translucent, card);
        route->setBarrierDismissible(dismissible);
        return route;
    }

    // Clicks go to the window and not to a chosen widget, so Qt's own hit test decides whether the
    // barrier, the card or the page beneath receives them.
    void clickWindow(QPoint inNavigator)
    {
        const QPoint p = navigator->mapTo(window.get(), inNavigator);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
    }

    // Destroying the window ends the whole widget tree, so the raw pointers below must not be used
    // after TearDown. A test that removes pageRoute loses that pointer earlier.
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    Route *pageRoute = nullptr;
    QLineEdit *pageField = nullptr;
};

} // namespace

TEST_F(NavigatorTest, PushCompletesWithThePoppedValueOrNothing)
{
    Route *first = sheet(true);
    auto task = navigator->push<QString>(first);
    // The route is on the stack as soon as push() returns, before anything has run the task.
    EXPECT_TRUE(first->isCurrent());
    EXPECT_FALSE(pageRoute->isCurrent());
    first->pop(QStringLiteral("chosen"));
    EXPECT_EQ(runSync(std::move(task)), std::optional<QString>(QStringLiteral("chosen")));
    EXPECT_TRUE(pageRoute->isCurrent());

    Route *second = sheet(true);
    auto nothing = navigator->push<QString>(second);
    navigator->pop();
    // A pop without a value ends the task with an empty optional and not with an error.
    EXPECT_EQ(runSync(std::move(nothing)), std::nullopt);

    // A value of another type than the one awaited is a programming error.
    Route *third = sheet(true);
    auto mismatched = navigator->push<QString>(third);
    third->pop(42);
    // The int is accepted by pop(); the error comes out where the QString is awaited.
    EXPECT_THROW(runSync(std::move(mismatched)), platform::StateError);
}

TEST_F(NavigatorTest, TheOnlyRouteIsNeverPopped)
{
    navigator->pop();
    // False tells the caller that the request was not used here, so it can be passed on, for
    // instance to an outer navigator.
    EXPECT_FALSE(navigator->maybePop());
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(NavigatorTest, ResultIsDeliveredAfterPopReturns)
{
    Route *route = sheet(true);
    // pushRoute() hands out the completion itself instead of a task, so its signal can be watched.
    // Holding the shared pointer keeps it alive after the route has gone.
    const std::shared_ptr<RouteCompletion> completion = navigator->pushRoute(route);
    QSignalSpy delivered(completion.get(), &RouteCompletion::completed);
    route->pop(1);
    // The awaiting code must not run inside pop() while the stack changes.
    EXPECT_EQ(delivered.count(), 0);
    EXPECT_FALSE(completion->isDone());
    // The wait runs the event loop, and only there does the result arrive.
    EXPECT_TRUE(delivered.wait(5000));
    EXPECT_EQ(completion->valueAs<int>(), std::optional<int>(1));
}

TEST_F(NavigatorTest, BarrierClickClosesOnlyDismissibleRoutes)
{
    struct Case {
        RouteKind kind;
        bool dismissible;
        bool clickOnContent;
        bool closes;
    } cases[] = {
        {RouteKind::translucent, true, false, true},
        {RouteKind::translucent, false, false, false},
        {RouteKind::translucent, true, true, false},
        {RouteKind::popup, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.kind) << c.dismissible << c.clickOnContent);
        Route *route = nullptr;
        if (c.kind == RouteKind::popup) {
            route = new Route(RouteKind::popup, new QWidget);
            route->content()->setFixedSize(100, 100);
            route->setBarrierDismissible(c.dismissible);
        } else {
            route = sheet(c.dismissible);
        }
        // A closed route may already be deleted when it is checked, so the guard is tested for
        // null before isActive() is called.
        QPointer<Route> guard(route);
        auto task = navigator->push<int>(route);
        // Lets pending layout work finish, as the content's geometry is read next.
        QCoreApplication::processEvents();
        // The content's position is relative to its route but is used as a navigator position,
        // which is right as long as the route starts at the navigator's top left corner.
        const QPoint point = c.clickOnContent ? route->content()->geometry().center() : QPoint(5, 5);
        clickWindow(point);
        EXPECT_EQ(!guard || !guard->isActive(), c.closes);
        // A route that stayed open is popped by hand, so the next case starts from the page alone
        // and the task ends with nothing in either case.
        if (!c.closes)
            navigator->pop();
        EXPECT_EQ(runSync(std::move(task)), std::nullopt);
    }
    // The page beneath never saw the clicks.
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(NavigatorTest, EscapeClosesDismissibleRoutesOnly)
{
    QLineEdit *field = nullptr;
    Route *dismissible = sheet(true, &field);
    auto task = navigator->push<int>(dismissible);
    // Focus goes into the line edit first, so that the key has to get past a text field before it
    // can close the route.
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // A text field does not keep Escape for itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The route is inactive as soon as the key has been handled; only the result waits for
    // runSync.
    EXPECT_FALSE(dismissible->isActive());
    EXPECT_EQ(runSync(std::move(task)), std::nullopt);

    Route *kept = sheet(false);
    auto keptTask = navigator->push<int>(kept);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(kept->isActive());

    // A route may also answer Escape differently from the barrier.
    kept->setEscapeDismissible(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(kept->isActive());
    runSync(std::move(keptTask));

    // Escape on a page does nothing to the stack.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(NavigatorTest, WillPopCanKeepARouteOpen)
{
    Route *route = sheet(true);
    bool allow = false;
    // The callback reads allow by reference, so changing the variable later changes the answer for
    // the same route.
    route->setWillPop([&] { return allow; });
    auto task = navigator->push<int>(route);
    // True although the route stays open: the refusal still counts as handling the request.
    // Compare the lone first route, where maybePop() gives false.
    EXPECT_TRUE(navigator->maybePop());
    EXPECT_TRUE(route->isActive());
    // The barrier click asks the same callback, so it cannot go round the refusal.
    clickWindow({5, 5});
    EXPECT_TRUE(route->isActive());
    allow = true;
    EXPECT_TRUE(navigator->maybePop());
    EXPECT_FALSE(route->isActive());
    runSync(std::move(task));
}

TEST_F(NavigatorTest, IsCurrentFollowsTheTopOfTheStack)
{
    QSignalSpy pageSpy(pageRoute, &Route::currentChanged);
    Route *a = sheet(true);
    auto ta = navigator->push<int>(a);
    Route *b = sheet(true);
    // Created after a was pushed, so a's first change to current is not in its count.
    QSignalSpy aSpy(a, &Route::currentChanged);
    auto tb = navigator->push<int>(b);
    EXPECT_FALSE(pageRoute->isCurrent());
    EXPECT_FALSE(a->isCurrent());
    EXPECT_TRUE(b->isCurrent());
    b->pop(2);
    EXPECT_TRUE(a->isCurrent());
    a->pop(1);
    EXPECT_TRUE(pageRoute->isCurrent());
    // The page hears false when a covers it and true when a is popped. Pushing and popping b
    // changes nothing for it, as it was already covered.
    ASSERT_EQ(pageSpy.size(), 2);
    EXPECT_FALSE(pageSpy[0][0].toBool());
    EXPECT_TRUE(pageSpy[1][0].toBool());
    ASSERT_EQ(aSpy.size(), 3); // lost to b, back, then popped
    // The tasks are independent, so each gives its own value whatever the order in which they are
    // finished.
    EXPECT_EQ(runSync(std::move(tb)), 2);
    EXPECT_EQ(runSync(std::move(ta)), 1);
}

TEST_F(NavigatorTest, ReplacementAndRemovalEndTheRoutesTheyDrop)
{
    Route *a = sheet(true);
    auto ta = navigator->push<QString>(a);
    Route *b = sheet(true);
    // The second argument becomes the result of the route being replaced, so a's task ends with
    // "replaced" while b's stays open.
    auto tb = navigator->pushReplacement<QString>(b, QStringLiteral("replaced"));
    EXPECT_EQ(runSync(std::move(ta)), std::optional<QString>(QStringLiteral("replaced")));
    EXPECT_EQ(navigator->routes(), (QList<Route *>{pageRoute, b}));

    auto *fresh = new Route(RouteKind::page, new QWidget);
    // Without a condition nothing beneath is kept: b ends with no value and the page goes too, so
    // pageRoute must not be used from here on.
    auto tf = navigator->pushAndRemoveUntil<int>(fresh);
    EXPECT_EQ(runSync(std::move(tb)), std::nullopt);
    EXPECT_EQ(navigator->routes(), (QList<Route *>{fresh}));
    EXPECT_FALSE(navigator->canPop());
}

TEST_F(NavigatorTest, ARouteDestroyedWhileOpenEndsWithNothing)
{
    Route *route = sheet(true);
    auto task = navigator->push<int>(route);
    // Deletes the route without a pop. The completion must still finish, or code awaiting the task
    // would hang.
    delete route;
    EXPECT_EQ(runSync(std::move(task)), std::nullopt);
    // The page may become current only after the event loop has run, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return pageRoute->isCurrent(); }));
}

TEST_F(NavigatorTest, FocusStaysInTheTopRouteAndComesBack)
{
    QLineEdit *sheetField = nullptr;
    Route *route = sheet(true, &sheetField);
    auto *second = new QLineEdit(route->content());
    route->content()->layout()->addWidget(second);
    auto task = navigator->push<int>(route);
    // The focus may land on a widget in the route or on the route itself; both keep keys away from
    // the page.
    ASSERT_TRUE(waitUntil([&] { return route->isAncestorOf(QApplication::focusWidget()) || route->hasFocus(); }));

    // Tab cycles inside the sheet only.
    sheetField->setFocus();
    // Four steps over two fields go round twice, so a Tab that escaped to the page would show.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == sheetField || focus == second) << i;
    }
    // Focus set on the covered page is handed back to the sheet.
    pageField->setFocus();
    EXPECT_TRUE(waitUntil([&] { return !pageField->hasFocus(); }));
    EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()) || route->hasFocus());

    route->pop(0);
    // No wait here: the focus must be back by the time pop() returns.
    EXPECT_TRUE(pageField->hasFocus());
    runSync(std::move(task));
}

// A sheet that drops its own focus before it closes (a picker clearing its
// search field as it picks) still hands the focus back to where it was.
TEST_F(NavigatorTest, FocusComesBackWhenTheSheetLetItGoFirst)
{
    QLineEdit *sheetField = nullptr;
    Route *route = sheet(true, &sheetField);
    auto task = navigator->push<int>(route);
    ASSERT_TRUE(waitUntil([&] { return route->isAncestorOf(QApplication::focusWidget()); }));
    // Now nothing in the sheet has the focus, so giving it back cannot depend on the sheet still
    // holding it when it closes.
    sheetField->clearFocus();
    route->pop(0);
    EXPECT_TRUE(pageField->hasFocus());
    runSync(std::move(task));
}

TEST_F(NavigatorTest, NestedNavigatorsKeepTheirOwnStacks)
{
    auto *flow = new Navigator;
    auto *host = new QWidget;
    auto *layout = new QVBoxLayout(host);
    layout->addWidget(flow);
    auto *hostRoute = new Route(RouteKind::page, host);
    auto hostTask = navigator->push<int>(hostRoute);

    auto *firstContent = new QLineEdit;
    flow->pushRoute(new Route(RouteKind::page, firstContent));
    auto *secondContent = new QLineEdit;
    auto *second = new Route(RouteKind::page, secondContent);
    auto secondTask = flow->push<int>(second);

    EXPECT_EQ(Navigator::of(secondContent), flow);
    // The flag skips the nearest navigator and gives the outermost one, even from inside a nested
    // flow.
    EXPECT_EQ(Navigator::of(secondContent, true), navigator);
    EXPECT_EQ(Navigator::of(host), navigator);
    // The window lies above the navigator, so a search through its parents finds none: maybeOf()
    // answers with null where of() throws.
    EXPECT_EQ(Navigator::maybeOf(window.get()), nullptr);
    EXPECT_THROW(Navigator::of(window.get()), platform::StateError);
    EXPECT_EQ(Route::of(secondContent), second);
    EXPECT_EQ(Route::of(second), second);
    // A route counts as its own route, but a navigator does not belong to the routes it holds; the
    // search goes upwards and finds the route that hosts it.
    EXPECT_EQ(Route::of(flow), hostRoute);

    // A back request inside the flow walks back through the flow first.
    EXPECT_TRUE(flow->maybePop());
    EXPECT_EQ(runSync(std::move(secondTask)), std::nullopt);
    EXPECT_EQ(flow->routes().size(), 1);
    EXPECT_EQ(navigator->routes().size(), 2);
    // The flow is down to its first route and refuses, so the caller turns to the outer navigator,
    // which then closes the host.
    EXPECT_FALSE(flow->maybePop());
    EXPECT_TRUE(navigator->maybePop());
    EXPECT_EQ(runSync(std::move(hostTask)), std::nullopt);
}

TEST_F(NavigatorTest, TransitionsRunWithTheirDurationAndCoverThePage)
{
    Navigator::setAnimationsEnabled(true);
    auto *route = new Route(RouteKind::page, new QWidget);
    route->setTransition({120, -1, QEasingCurve::OutCubic, TransitionStyle::fadeScale, 0.95});
    // Created before the push, so the signal cannot be missed however short the transition is.
    QSignalSpy entered(route, &Route::entered);
    auto task = navigator->push<int>(route);
    EXPECT_LT(route->animationValue(), 1.0);
    // The page must stay visible during the transition, because the incoming route does not fully
    // cover it yet.
    EXPECT_TRUE(pageRoute->isVisible());
    ASSERT_TRUE(entered.wait(2000));
    EXPECT_DOUBLE_EQ(route->animationValue(), 1.0);
    // A page that has entered hides what it covers.
    EXPECT_FALSE(pageRoute->isVisible());

    route->pop(7);
    // Shown again as soon as the pop begins, since it is seen behind the leaving route.
    EXPECT_TRUE(pageRoute->isVisible());
    EXPECT_EQ(runSync(std::move(task)), 7);
    QPointer<Route> leaving(route);
    // A popped route stays alive while its transition runs out and is deleted afterwards.
    EXPECT_TRUE(waitUntil([&] { return leaving.isNull(); }));
}

TEST_F(NavigatorTest, ARemovedRouteStaysDrawnUntilItsReplacementHasEntered)
{
    Navigator::setAnimationsEnabled(true);
    auto *replacement = new Route(RouteKind::page, new QWidget);
    replacement->setTransition({120, -1, QEasingCurve::OutCubic, TransitionStyle::fade});
    // The old page is deleted during this test, so it is watched through a QPointer.
    QPointer<Route> old(pageRoute);
    QSignalSpy entered(replacement, &Route::entered);
    auto task = navigator->pushAndRemoveUntil<int>(replacement);
    // The stack drops the old page at once while its widget is still drawn; being on the stack and
    // being visible are separate things.
    EXPECT_EQ(navigator->routes(), QList<Route *>{replacement});
    EXPECT_TRUE(old && old->isVisible());
    ASSERT_TRUE(entered.wait(2000));
    EXPECT_TRUE(waitUntil([&] { return old.isNull(); }));
}

TEST_F(NavigatorTest, ASheetOpenedInsideACardTakesTheKeysAndGivesThemBack)
{
    // A card with a field and, laid over it, a navigator of its own that
    // shows sheets inside the card; it lets clicks through while it shows
    // nothing but its empty first route.
    auto *card = new QWidget;
    card->setFixedSize(400, 300);
    auto *cardField = new QLineEdit(card);
    cardField->setGeometry(10, 10, 200, 30);
    auto *inner = new Navigator(card);
    inner->setGeometry(card->rect());
    auto *empty = new Route(RouteKind::popup);
    empty->setBarrierDismissible(false);
    inner->pushRoute(empty);
    // With just the first route the size is 1 and clicks fall through to the card's field; a
    // pushed sheet makes it 2 and the inner navigator takes the mouse again.
    auto letClicksThrough = [inner] { inner->setAttribute(Qt::WA_TransparentForMouseEvents, inner->routes().size() <= 1); };
    // Called once by hand, because the first route was pushed before the connection below exists.
    letClicksThrough();
    QObject::connect(inner, &Navigator::routesChanged, inner, letClicksThrough);
    auto *cardRoute = new Route(RouteKind::translucent, card);
    auto cardTask = navigator->push<int>(cardRoute);

    // The field's centre is translated from the card to its route and then to the outer navigator,
    // which is what clickWindow() expects. The click also proves that the empty inner navigator
    // lets the mouse through.
    clickWindow(cardRoute->mapTo(navigator, card->mapTo(cardRoute, cardField->geometry().center())));
    ASSERT_TRUE(waitUntil([&] { return cardField->hasFocus(); }));

    QLineEdit *sheetField = nullptr;
    Route *inCard = sheet(true, &sheetField);
    auto sheetTask = inner->push<int>(inCard);
    EXPECT_TRUE(waitUntil([&] { return inCard->isAncestorOf(QApplication::focusWidget()) || inCard->hasFocus(); }));

    // Escape closes the sheet in the card, not the card.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(inCard->isActive());
    EXPECT_TRUE(cardRoute->isActive());
    EXPECT_EQ(runSync(std::move(sheetTask)), std::nullopt);
    // Focus goes back to the field inside the card, not to the page, because the card is still the
    // top route outside.
    EXPECT_TRUE(waitUntil([&] { return cardField->hasFocus(); }));

    // While another sheet covers the card, a sheet opened inside the card
    // leaves the focus where it is.
    QLineEdit *overField = nullptr;
    Route *over = sheet(true, &overField);
    auto overTask = navigator->push<int>(over);
    overField->setFocus();
    ASSERT_TRUE(waitUntil([&] { return overField->hasFocus(); }));
    Route *hidden = sheet(true);
    auto hiddenTask = inner->push<int>(hidden);
    // The new sheet is on top of the inner stack, but the card holding it is covered, so it must
    // not pull the focus out of the sheet above.
    EXPECT_TRUE(overField->hasFocus());
    hidden->pop(0);
    EXPECT_EQ(runSync(std::move(hiddenTask)), 0);
    over->pop(0);
    EXPECT_EQ(runSync(std::move(overTask)), 0);
    // Opening and closing the hidden sheet in between must not have disturbed the remembered
    // place, so focus still returns to the card's field.
    EXPECT_TRUE(cardField->hasFocus());

    cardRoute->pop(1);
    EXPECT_EQ(runSync(std::move(cardTask)), 1);
}
