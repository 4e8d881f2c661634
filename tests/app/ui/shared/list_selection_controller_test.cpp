/*
 * Checks how a list's choice of rows reaches the selection bar and the call that dismisses a
 * selection. ListSelection holds the chosen ids and whether the mode is on; publish() hands that
 * state to a ListSelectionController as four plain values, and changed fires when one of them
 * differs. bind() gives the controller an owner and four actions and puts it at the end of a
 * process-wide list, which dismissActive() searches from the newest entry. Because that list
 * outlives a test, controllers must leave it when they or their owners are destroyed.
 */
#include "app/ui/shared/list_selection_controller.h"

#include "app/l10n/locale_scope.h"
#include "app/facetkit/bars.h"
#include "platform/ui/plain_text.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using corvane::ListSelection;
using corvane::ListSelectionController;

namespace {

// Each controller records what its actions did.
struct Bound {
    // Held by pointer so a test can destroy the owner while the controller lives on. Declared
    // first, it otherwise outlives the controller, as members are destroyed in reverse order.
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    ListSelectionController controller;
    QStringList calls;

    // The actions are passed in the order delete, enter, exit, toggle. They capture this, so a
    // Bound has to stay where it is while it is bound.
    void bindAll()
    {
        controller.bind(
            owner.get(), [this] { calls << "delete"; }, [this] { calls << "enter"; }, [this] { calls << "exit"; },
            [this] { calls << "toggle"; });
    }
};

} // namespace

TEST(ListSelectionController, PublishNotifiesOnlyWhenAValueChanges)
{
    ListSelectionController controller;
    QSignalSpy changed(&controller, &ListSelectionController::changed);
    struct Case {
        bool active, all;
        int count;
        bool items;
        // A running total, since the spy is not cleared between rows: the third row repeats the
        // second and stays at 1, the fourth changes the count alone and makes it 2.
        int notifications;
    };
    const Case cases[] = {
        {false, false, 0, false, 0}, // the initial values
        {true, false, 0, true, 1},
        {true, false, 0, true, 1},   // the same four again
        {true, false, 2, true, 2},
        {true, true, 2, true, 3},
        {false, true, 2, true, 4},
    };
    for (const Case &c : cases) {
        controller.publish(c.active, c.all, c.count, c.items);
        EXPECT_EQ(changed.count(), c.notifications);
    }
    // The getters give back the last row as published. The controller does not reconcile the
    // values: the mode is off here while "all selected" and a count of 2 remain.
    EXPECT_FALSE(controller.active());
    EXPECT_TRUE(controller.allSelected());
    EXPECT_EQ(controller.count(), 2);
    EXPECT_TRUE(controller.hasItems());
}

// The chats list (the notes chat cannot be chosen), the contacts list and
// a chat's messages answer "all selected" by one rule, over what can be
// chosen. The chat once counted instead: as many chosen as loaded was all,
// even when one chosen message was no longer among them.
TEST(ListSelection, AllSelectedIsOneRuleForEveryList)
{
    struct Case {
        const char *what;
        QStringList selectable;
        // Often in another order than selectable, because the answer depends on which ids are
        // chosen and not on their order.
        QStringList chosen;
        // False for an empty selectable list, even though no id is left unchosen there; otherwise
        // an empty list would offer "Deselect all".
        bool all;
    };
    const Case cases[] = {
        {"chats: every chat but the notes", {"ann", "bob"}, {"bob", "ann"}, true},
        {"chats: one of two", {"ann", "bob"}, {"ann"}, false},
        {"chats: only the notes chat", {}, {}, false},
        {"contacts: all three", {"ann", "bob", "cid"}, {"cid", "ann", "bob"}, true},
        {"contacts: none loaded", {}, {}, false},
        {"chat: every message", {"m1", "m2", "m3"}, {"m2", "m1", "m3"}, true},
        {"chat: as many chosen as loaded, one of them gone", {"m1", "m2"}, {"m1", "gone"}, false},
        {"any: the mode on, nothing chosen", {"a"}, {}, false},
    };
    for (const Case &c : cases) {
        ListSelection selection;
        // Entered without an id, so the mode is on even in the rows that choose nothing, and
        // active() below holds for them too.
        selection.enter();
        for (const QString &id : c.chosen)
            selection.toggle(id);
        EXPECT_EQ(selection.allSelected(c.selectable), c.all) << c.what;

        ListSelectionController controller;
        // This overload works out the four values from the selection and the list. The count
        // covers ids the list no longer holds: with m1 and "gone" chosen out of m1 and m2 it is 2,
        // while "all selected" is false because m2 is not chosen.
        controller.publish(selection, c.selectable);
        EXPECT_TRUE(controller.active()) << c.what;
        EXPECT_EQ(controller.allSelected(), c.all) << c.what;
        EXPECT_EQ(controller.count(), c.chosen.size()) << c.what;
        EXPECT_EQ(controller.hasItems(), !c.selectable.isEmpty()) << c.what;
    }
}

TEST(ListSelection, EnterToggleSelectAllAndExit)
{
    const QStringList list{"a", "b", "c"};
    ListSelection selection;
    // exit() returns whether there was a mode to end, which lets a caller pass the request on when
    // there was none.
    EXPECT_FALSE(selection.exit()) << "nothing to end";

    selection.enter(QStringLiteral("c"));
    // Entering with an id adds it and does not toggle it, so a repeat neither removes "c" nor
    // lists it twice.
    selection.enter(QStringLiteral("c"));
    EXPECT_TRUE(selection.active());
    EXPECT_EQ(selection.ids(), QStringList{"c"}) << "each once";

    // Select all keeps the order chosen and adds the rest in the list's.
    EXPECT_TRUE(selection.toggleAll(list));
    EXPECT_EQ(selection.ids(), (QStringList{"c", "a", "b"}));
    EXPECT_TRUE(selection.allSelected(list));
    // Deselect all: the mode stays on, with nothing chosen.
    EXPECT_TRUE(selection.toggleAll(list));
    // Clearing through toggleAll() keeps the mode on, unlike letting go of the last id through
    // toggle(), which ends it further down.
    EXPECT_TRUE(selection.active());
    EXPECT_EQ(selection.count(), 0);
    // Nothing to choose: nothing changes.
    selection.toggle(QStringLiteral("b"));
    EXPECT_FALSE(selection.toggleAll({}));
    EXPECT_EQ(selection.ids(), QStringList{"b"});

    // The choice is now b, a. Letting go of b leaves one id and the mode on; letting go of a
    // empties the choice and ends the mode.
    selection.toggle(QStringLiteral("a"));
    EXPECT_TRUE(selection.contains(QStringLiteral("a")));
    selection.toggle(QStringLiteral("b"));
    EXPECT_TRUE(selection.active());
    selection.toggle(QStringLiteral("a")); // the last one let go ends the mode
    EXPECT_FALSE(selection.active());
    // The last toggle already ended the mode, so exit() has nothing left to do.
    EXPECT_FALSE(selection.exit());

    selection.enter();
    EXPECT_TRUE(selection.exit());
    EXPECT_FALSE(selection.active());
}

TEST(ListSelection, RetainLetsGoOfWhatTheListNoLongerHolds)
{
    ListSelection selection;
    selection.enter(QStringLiteral("a"));
    selection.toggle(QStringLiteral("b"));
    // retain() returns whether it dropped an id. Both a and b are still in the list, and c is not
    // added just because the list holds it.
    EXPECT_FALSE(selection.retain({"a", "b", "c"}));
    EXPECT_TRUE(selection.retain({"b", "c"}));
    EXPECT_EQ(selection.ids(), QStringList{"b"});
    EXPECT_FALSE(selection.contains(QStringLiteral("a")));
    // An empty list drops the last id, b, yet leaves the mode on.
    EXPECT_TRUE(selection.retain({}));
    EXPECT_EQ(selection.count(), 0);
    EXPECT_TRUE(selection.active()) << "whether an emptied choice ends the mode is the list's call";
}

TEST(ListSelectionController, EscapeEndsTheNewestActiveSelectionFirst)
{
    Bound older, newer;
    older.bindAll();
    newer.bindAll();
    // Both are active, so the order of binding alone decides which one is dismissed first.
    older.controller.publish(true, false, 1, true);
    newer.controller.publish(true, false, 1, true);

    // The exit action ends the list's selection mode, as a list does.
    newer.controller.bind(newer.owner.get(), {}, {}, [&] {
        newer.calls << "exit";
        // Publishing inactive from within the action is what moves the search on. Without it this
        // controller would still be the newest active one at the next call and get a second exit.
        newer.controller.publish(false, false, 0, true);
    }, {});
    older.controller.bind(older.owner.get(), {}, {}, [&] {
        older.calls << "exit";
        older.controller.publish(false, false, 0, true);
    }, {});
    // Binding again made `older` the newest.
    EXPECT_EQ(ListSelectionController::boundControllers(),
              (QList<ListSelectionController *>{&newer.controller, &older.controller}));

    EXPECT_TRUE(ListSelectionController::dismissActive());
    EXPECT_EQ(older.calls, QStringList{"exit"});
    EXPECT_TRUE(newer.calls.isEmpty());
    EXPECT_TRUE(ListSelectionController::dismissActive());
    EXPECT_EQ(newer.calls, QStringList{"exit"});
    // Both controllers are still bound, but neither is active, so nothing is dismissed.
    EXPECT_FALSE(ListSelectionController::dismissActive());
}

TEST(ListSelectionController, AnActiveControllerWithoutExitStillStopsTheChain)
{
    Bound below, top;
    below.bindAll();
    below.controller.publish(true, false, 1, true);
    // Bound last and with empty actions. Being active is enough to end the search here:
    // dismissActive() returns true and the controller below is not asked to exit.
    top.controller.bind(top.owner.get(), {}, {}, {}, {});
    top.controller.publish(true, false, 1, true);
    EXPECT_TRUE(ListSelectionController::dismissActive());
    EXPECT_TRUE(below.calls.isEmpty());
}

TEST(ListSelectionController, OnlyTheBoundOwnerUnbinds)
{
    Bound list;
    list.bindAll();
    QObject stranger;
    // An owner other than the bound one is ignored, so a list that has been replaced cannot unbind
    // its successor.
    list.controller.unbind(&stranger);
    EXPECT_TRUE(list.controller.isBound());
    EXPECT_TRUE(list.controller.onExit());

    list.controller.publish(true, false, 3, true);
    list.controller.unbind(list.owner.get());
    EXPECT_FALSE(list.controller.isBound());
    EXPECT_FALSE(list.controller.onExit());
    EXPECT_EQ(list.controller.owner(), nullptr);
    // The published values stay.
    EXPECT_TRUE(list.controller.active());
    EXPECT_EQ(list.controller.count(), 3);
    // The controller is still active, but unbinding took it out of the list that is searched.
    EXPECT_FALSE(ListSelectionController::dismissActive());
}

TEST(ListSelectionController, DestroyedControllersAndOwnersLeaveTheList)
{
    {
        Bound gone;
        gone.bindAll();
        gone.controller.publish(true, false, 1, true);
        // A size of exactly 1 also shows that earlier tests left no controller behind in the
        // shared list.
        ASSERT_EQ(ListSelectionController::boundControllers().size(), 1);
    }
    EXPECT_TRUE(ListSelectionController::boundControllers().isEmpty());
    EXPECT_FALSE(ListSelectionController::dismissActive());

    Bound list;
    list.bindAll();
    list.controller.publish(true, false, 1, true);
    // The owner goes while the controller is alive and active. That alone unbinds it, and no
    // action runs on the way out.
    list.owner.reset();
    EXPECT_FALSE(list.controller.isBound());
    EXPECT_FALSE(ListSelectionController::dismissActive());
    EXPECT_TRUE(list.calls.isEmpty());
}

TEST(SelectionBar, ButtonsFollowTheControllerAndRunItsActions)
{
    corvane::LocaleScope scope(QLocale(QStringLiteral("en")));
    Bound list;
    list.bindAll();
    QWidget bar;

    struct Case {
        bool withDelete;
        bool all;
        int count;
        QString toggleTip;
        // Not read in the last row, which has no delete button.
        bool deleteEnabled;
    };
    const Case cases[] = {
        {true, false, 0, "Select all", false},
        {true, false, 2, "Select all", true},
        {true, true, 5, "Deselect all", true},
        {false, true, 5, "Deselect all", false},
    };
    for (const Case &c : cases) {
        list.controller.publish(true, c.all, c.count, true);
        const QList<QWidget *> actions = corvane::selectionBarActions(&bar, &list.controller, c.withDelete);
        // Stops the test here on a mismatch, since the code below indexes the list: toggle first,
        // then delete.
        ASSERT_EQ(actions.size(), c.withDelete ? 2 : 1);
        EXPECT_EQ(actions[0]->accessibleName(), c.toggleTip);
        EXPECT_EQ(actions[0]->toolTip(), platform::ui::plainToolTip(c.toggleTip));
        list.calls.clear();
        // click() runs the connected action before it returns, so calls can be read on the next
        // line without turning the event loop.
        static_cast<QAbstractButton *>(actions[0])->click();
        EXPECT_EQ(list.calls, QStringList{"toggle"});
        if (c.withDelete) {
            auto *remove = static_cast<QAbstractButton *>(actions[1]);
            EXPECT_EQ(remove->accessibleName(), "Delete");
            EXPECT_EQ(remove->isEnabled(), c.deleteEnabled);
            list.calls.clear();
            // Qt ignores click() on a disabled button, so with a count of 0 no "delete" is
            // recorded.
            remove->click();
            EXPECT_EQ(list.calls, c.deleteEnabled ? QStringList{"delete"} : QStringList{});
        }
        // Deleted before the next round publishes, so each row tests buttons built from the state
        // already in place.
        qDeleteAll(actions);
    }

    // A button built earlier turns with the published state.
    list.controller.publish(true, false, 0, true);
    const QList<QWidget *> actions = corvane::selectionBarActions(&bar, &list.controller);
    // Published after the buttons were built, so both must change through the controller's signal:
    // the label by "all", the delete button by the count going from 0 to 3.
    list.controller.publish(true, true, 3, true);
    EXPECT_EQ(actions[0]->accessibleName(), "Deselect all");
    EXPECT_TRUE(actions[1]->isEnabled());

    auto *close = static_cast<QAbstractButton *>(corvane::selectionBarLeading(&bar, &list.controller));
    EXPECT_EQ(close->accessibleName(), "Cancel");
    list.calls.clear();
    close->click();
    EXPECT_EQ(list.calls, QStringList{"exit"});
}

TEST(SelectionCheckIndicator, AnimatesBetweenTheTwoLooks)
{
    corvane::SelectionCheckIndicator check(false);
    EXPECT_EQ(check.size(), QSize(22, 22));
    EXPECT_EQ(check.progress(), 0.0);
    check.setSelected(true);
    EXPECT_TRUE(check.selected());
    // Taken before the event loop turns again, so the animation has hardly begun and this is close
    // to the unselected look.
    QImage before = check.grab().toImage();
    // Turns the event loop long enough for the animation to finish; progress must then be exactly
    // 1.0.
    QTest::qWait(200);
    EXPECT_EQ(check.progress(), 1.0);
    // Filled with the accent beside the white mark.
    const QImage after = check.grab().toImage();
    EXPECT_NE(before, after);
    // Half way down the 22 pixel square and near its left edge, inside the fill but clear of the
    // mark.
    EXPECT_EQ(after.pixelColor(5, 11), facetkit::kitColor(facetkit::KitColor::accent));
}
