/*
 * Checks which layer of a navigator stack reacts to Return, Enter, Space and Escape. The fixture
 * puts a page with a primary action at the bottom, and tests push sheets with their own actions
 * above it. Keys are sent straight to the focused widget, and counters tell which layer acted.
 * Since delivery is synchronous, a counter can be read right after the key. The order of pushes
 * and pops matters, because the layer on top at that moment is the one expected to respond.
 */
#include "app/facetkit/primary_action_shortcuts.h"
#include "platform/ui/navigator.h"
#include "test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace facetkit;
using namespace platform::ui;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// A screen with shortcuts on a root navigator; sheets with their own
// shortcuts go on top of it.
class ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A global switch, set before the first route is pushed so that pushes and pops take
        // effect without a transition. TearDown turns it back on for other tests.
        Navigator::setAnimationsEnabled(false);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        navigator = new Navigator;
        layout->addWidget(navigator);
        window->resize(800, 600);
        auto *screen = new PrimaryActionShortcuts([this] { ++screenRuns; }, false);
        navigator->pushRoute(new Route(RouteKind::page, screen));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The window goes first, while animations are still off, so that tearing down the
        // navigator starts no transition.
        window.reset();
        Navigator::setAnimationsEnabled(true);
    }

    // Pushes a sheet holding one line edit and returns its route, so that a test can pop it. The
    // sheet keeps the pointer to the counter, which must therefore outlive any key press that can
    // reach the sheet. The edit is handed out through the last argument when the caller needs to
    // focus it.
    Route *pushSheet(int *runs, bool space = false, std::function<void()> escape = {}, QLineEdit **field = nullptr)
    {
        auto *body = new QWidget;
        auto *layout = new QVBoxLayout(body);
        auto *edit = new QLineEdit;
        layout->addWidget(edit);
        if (field)
            *field = edit;
        auto *shortcuts = new PrimaryActionShortcuts([runs] { ++*runs; }, space, std::move(escape), true, body);
        shortcuts->setFixedSize(240, 120);
        auto *route = new Route(RouteKind::translucent, shortcuts);
        // The task for the sheet's result is stored in the fixture rather than dropped at the end
        // of this call.
        tasks.push_back(navigator->push<int>(route));
        return route;
    }

    // Sends a press and a release to the focused widget, or to the window when nothing has focus.
    // Space carries its text because a line edit inserts an event's text, not its key code.
    void press(int key, bool repeat = false)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }

    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    int screenRuns = 0;
    std::vector<QCoro::Task<std::optional<int>>> tasks;
};

} // namespace

TEST_F(ShortcutsTest, OnlyTheTopMostContentActs)
{
    press(Qt::Key_Return);
    EXPECT_EQ(screenRuns, 1);

    int firstRuns = 0;
    Route *first = pushSheet(&firstRuns);
    press(Qt::Key_Return);
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(screenRuns, 1);

    int secondRuns = 0;
    Route *second = pushSheet(&secondRuns);
    press(Qt::Key_Enter); // the keypad's Enter counts too
    EXPECT_EQ(secondRuns, 1);
    EXPECT_EQ(firstRuns, 1);

    second->pop(0);
    QCoreApplication::processEvents(); // the closed sheet goes away
    // processEvents alone may leave deleteLater objects waiting, so the deferred deletes are
    // flushed explicitly. The closed sheet is then really gone before the next key.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    press(Qt::Key_Return);
    EXPECT_EQ(firstRuns, 2);
    EXPECT_EQ(secondRuns, 1);

    first->pop(0);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    press(Qt::Key_Return);
    EXPECT_EQ(screenRuns, 2);
}

TEST_F(ShortcutsTest, KeysBelongToATextFieldWithTheCaret)
{
    int runs = 0;
    QLineEdit *field = nullptr;
    // Escape adds 100 and the primary action adds 1, so a wrong total shows which of them ran: 101
    // would mean one of each.
    Route *sheet = pushSheet(&runs, true, [&] { runs += 100; }, &field);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    press(Qt::Key_Escape);
    EXPECT_EQ(runs, 0);
    // The space ended up in the text, so it was typed and not merely swallowed.
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    // Escape went on to the route, which closes as a dismissible sheet does.
    EXPECT_FALSE(sheet->isActive());
}

TEST_F(ShortcutsTest, RepeatsAndSpaceRules)
{
    int runs = 0;
    pushSheet(&runs, false);
    press(Qt::Key_Return);
    press(Qt::Key_Return, true); // held down: repeats do nothing
    press(Qt::Key_Return, true);
    EXPECT_EQ(runs, 1);
    press(Qt::Key_Space);
    EXPECT_EQ(runs, 1);

    int spaceRuns = 0;
    // This sheet lies above the one that ignores Space, so the same key now runs its action.
    pushSheet(&spaceRuns, true);
    press(Qt::Key_Space);
    EXPECT_EQ(spaceRuns, 1);
}

TEST_F(ShortcutsTest, EscapeRunsTheEscapeActionOnceOrGoesOn)
{
    int runs = 0;
    int escapes = 0;
    bool consumedDuringAction = false;
    Route *withEscape = pushSheet(&runs, false, [&] {
        ++escapes;
        consumedDuringAction = PrimaryActionShortcuts::eventConsumed();
    });
    // A later handler (the application's Escape binding) sees the mark.
    bool consumedSeenByLaterHandler = false;
    // Stays registered until the test ends and returns false, so it observes the key without
    // claiming it.
    KeyHandlerRegistration appEscape([&](const KeyEvent &e) {
        if (e.key == Qt::Key_Escape && e.phase == KeyPhase::down)
            consumedSeenByLaterHandler = PrimaryActionShortcuts::eventConsumed();
        return false;
    });
    press(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(consumedDuringAction);
    EXPECT_TRUE(consumedSeenByLaterHandler);
    // The route never saw that Escape.
    EXPECT_TRUE(withEscape->isActive());
    // The mark has to outlast the sheet's own handler for later handlers to see it, so its
    // clearing is waited for instead of being expected at once.
    EXPECT_TRUE(waitUntil([] { return !PrimaryActionShortcuts::eventConsumed(); }));

    // Without an escape action the key goes on: the sheet closes itself.
    withEscape->pop(0);
    int otherRuns = 0;
    Route *plain = pushSheet(&otherRuns);
    press(Qt::Key_Escape);
    EXPECT_FALSE(plain->isActive());
    EXPECT_EQ(otherRuns, 0);
}
