/*
 * Drives a list that grows upwards from its newest row through long histories, and checks which
 * rows get widgets, where they sit and how the offset reacts. ListFixture owns both the view and
 * the data: its builder and updater callbacks read row heights and record their calls, while the
 * tests edit serials or heights and then call apply or arrive to hand the view new entries. Offset
 * 0 is the newest end and maxExtent() the oldest, so offsets grow towards older rows. A height
 * that a built row changes by itself reaches the view through the event loop, so settle() has to
 * run before positions are compared.
 */
#include "app/facetkit/message_list_view.h"
#include "app/facetkit/style_rows.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace facetkit;
using testing_support::waitUntil;

namespace {

constexpr int kViewWidth = 400;
constexpr int kViewHeight = 600;

// heightOf and several tests get the serial back with mid(1), so the prefix has to stay one
// character long.
QString keyOf(int serial) { return QStringLiteral("m%1").arg(serial); }

// A list of plain rows whose real heights differ from the estimate, so every
// build corrects the layout a little. Entry 0 is the newest.
class ListFixture {
public:
    // Fills serials from count - 1 down to 0: with 10000 rows, m9999 is index 0 and m0 the last
    // entry.
    explicit ListFixture(int count, bool exactEstimates = false) : exact(exactEstimates)
    {
        // The callbacks hold this, so the fixture must stay where it was built. The object name is
        // what liveRows() later uses to tell rows from other children of the viewport.
        view.setBuilder([this](const QString &key, int) {
            auto *row = new QWidget;
            row->setObjectName(key);
            row->setFixedHeight(heightOf(key));
            ++builds;
            return row;
        });
        // Applies the height again, because an override put into heights changes nothing on a
        // built row until this runs.
        view.setUpdater([this](QWidget *row, const QString &key, int index) {
            updates.append({key, index});
            row->setFixedHeight(heightOf(key));
        });
        for (int serial = count - 1; serial >= 0; --serial)
            serials.append(serial);
        // Size and visibility come before the first apply(), so that the first build already works
        // with the real viewport.
        view.resize(kViewWidth, kViewHeight);
        view.show();
        apply();
    }

    // An override wins. Otherwise the height is the estimate of 50, or one of 40 to 80 taken from
    // the serial: m9998 gives 9998 % 5 = 3, so 70.
    int heightOf(const QString &key) const
    {
        if (const auto it = heights.constFind(key); it != heights.constEnd())
            return *it;
        return exact ? 50 : 40 + (key.mid(1).toInt() % 5) * 10;
    }

    // No value for changed means that every kept row is updated, an empty set that none is, and a
    // filled set names the rows to update.
    void apply(std::optional<QSet<QString>> changed = std::nullopt)
    {
        QList<MessageListView::Entry> entries;
        entries.reserve(serials.size());
        // The estimate is 50 for every row, while the heights from 40 to 80 average 60, so the
        // total extent grows as rows get built.
        for (int serial : serials)
            entries.append({keyOf(serial), 50});
        view.setEntries(entries, changed);
    }

    // A new message at the newest end.
    void arrive(int serial)
    {
        // Index 0 is the newest end, so all the other rows move up one index. Their content is the
        // same, hence the empty set passed on.
        serials.prepend(serial);
        apply(QSet<QString>{});
    }

    // The widgets the view still owns once deferred deletions ran.
    int liveRows()
    {
        // Deferred deletions normally wait for control to return to the event loop. Sending them
        // here by type destroys dropped rows before the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int rows = 0;
        for (QObject *child : view.viewport()->children()) {
            if (child->isWidgetType() && !child->objectName().isEmpty())
                ++rows;
        }
        return rows;
    }

    // The topmost row the reader sees, with its top edge.
    std::pair<QString, int> topVisible() const
    {
        // An empty key marks that nothing was found yet. QRect::bottom() is the last pixel row
        // inside the rectangle, so a value of 0 still means one visible line.
        std::pair<QString, int> top{{}, kViewHeight};
        // Built rows include those in the margin outside the viewport, so being built is not
        // enough to count as visible.
        for (const QString &key : view.builtKeys()) {
            const QRect geometry = view.widgetFor(key)->geometry();
            if (geometry.bottom() >= 0 && geometry.top() < view.viewportHeight() &&
                (top.first.isEmpty() || geometry.top() < top.second))
                top = {key, geometry.top()};
        }
        return top;
    }

    void settle()
    {
        // Rows report height changes through the event loop.
        QCoreApplication::processEvents();
        // A second pass picks up work that the first one may have queued in turn.
        QCoreApplication::processEvents();
    }

    bool exact;
    MessageListView view;
    QList<int> serials; // newest first
    // Overrides by key, read only when a row is built or updated.
    QHash<QString, int> heights;
    QList<std::pair<QString, int>> updates;
    // Counts over the whole life of the fixture and is not reset, so it also shows rows that were
    // built and dropped again.
    int builds = 0;
};

// The most rows a view of this size can hold with its build margin, at the
// smallest row height of the fixture.
int rowBound(const MessageListView &view)
{
    // The margin counts twice, above and below. Without it a 600 px viewport gives 600 / 40 + 3 =
    // 18, and each 40 px of margin adds two. The 3 covers rounding and rows cut by the edges. The
    // bound holds only while no row is lower than 40.
    const int margin = st::messageListView().buildMargin;
    return (view.viewportHeight() + 2 * margin) / 40 + 3;
}

} // namespace

TEST(MessageListViewTest, BuildsOnlyTheRowsInViewAtEveryPointOfALongHistory)
{
    ListFixture list(10000);
    EXPECT_EQ(list.view.offset(), 0);
    EXPECT_TRUE(list.view.isBuilt(keyOf(9999))); // the newest
    EXPECT_LE(list.liveRows(), rowBound(list.view));
    // The newest row sits on the bottom padding.
    EXPECT_EQ(list.view.widgetFor(keyOf(9999))->geometry().bottom() + 1,
              list.view.viewportHeight() - st::messageListView().paddingBottom);

    // Both offsets are worked out before the first jump, which itself corrects the extent. The
    // extra 1000 makes sure that the second jump still passes the end and gets clamped to it.
    for (const int offset : {list.view.maxExtent() / 2, list.view.maxExtent() + 1000}) {
        list.view.jumpTo(offset);
        EXPECT_LE(list.liveRows(), rowBound(list.view));
        EXPECT_FALSE(list.view.isBuilt(keyOf(9999)));
    }
    // At the oldest end the oldest row sits under the top padding, and a
    // correction of the estimates there leaves it at the end.
    EXPECT_EQ(list.view.offset(), list.view.maxExtent());
    ASSERT_TRUE(list.view.isBuilt(keyOf(0)));
    EXPECT_EQ(list.view.widgetFor(keyOf(0))->y(), st::messageListView().paddingTop);
    // Three places were visited so far, each worth at most one full set of rows. Building the rows
    // jumped over would run into the thousands.
    EXPECT_LE(list.builds, 3 * rowBound(list.view));

    list.view.jumpTo(0);
    EXPECT_TRUE(list.view.isBuilt(keyOf(9999)));
    EXPECT_LE(list.liveRows(), rowBound(list.view));
}

TEST(MessageListViewTest, AKeyKeepsItsWidgetAndAKeyThatLeavesTakesItsWidgetAlong)
{
    ListFixture list(10000);
    // A QPointer turns null when its widget is destroyed, which tells a deleted row from one that
    // is merely no longer listed.
    QPointer<QWidget> newest = list.view.widgetFor(keyOf(9999));
    QPointer<QWidget> second = list.view.widgetFor(keyOf(9998));
    ASSERT_TRUE(newest && second);

    // Without a hint every kept row is brought up to date, with its new index.
    list.updates.clear();
    list.serials.prepend(10000);
    list.apply();
    EXPECT_EQ(list.view.widgetFor(keyOf(9999)), newest.data());
    EXPECT_TRUE(list.updates.contains(std::pair{keyOf(9999), 1}));
    // Each recorded index must match the row's place in the new list, not the one it had when it
    // was built.
    for (const auto &[key, index] : list.updates)
        EXPECT_EQ(index, list.serials.indexOf(key.mid(1).toInt())) << key.toStdString();

    // With a hint only the named rows are.
    list.updates.clear();
    // Without the override m9998 would stay at 70, and the update would leave no visible trace.
    list.heights[keyOf(9998)] = 90;
    list.apply(QSet<QString>{keyOf(9998)});
    // Index 2, because m10000 and m9999 come before it.
    EXPECT_EQ(list.updates, (QList<std::pair<QString, int>>{{keyOf(9998), 2}}));
    EXPECT_EQ(second->height(), 90);

    list.serials.removeAll(9998);
    list.apply(QSet<QString>{});
    EXPECT_FALSE(list.view.isBuilt(keyOf(9998)));
    // Called only for its side effect of running the deferred deletions; before that the pointer
    // could still be set.
    list.liveRows();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(list.view.widgetFor(keyOf(9999)), newest.data());

    // A repeated key is drawn once.
    list.serials.append(9999);
    // The 9999 at index 1 stays and a second one now ends the list: serials holds 10001 numbers,
    // the view 10000 rows.
    list.apply();
    EXPECT_EQ(list.view.count(), list.serials.size() - 1);
}

TEST(MessageListViewTest, AtTheNewestEndANewMessageShowsAtTheBottom)
{
    ListFixture list(10000);
    list.arrive(10000);
    EXPECT_EQ(list.view.offset(), 0);
    ASSERT_TRUE(list.view.isBuilt(keyOf(10000)));
    // QRect::bottom() is top + height - 1, so the checks add one to get the edge below the row.
    const QRect geometry = list.view.widgetFor(keyOf(10000))->geometry();
    EXPECT_EQ(geometry.bottom() + 1, list.view.viewportHeight() - st::messageListView().paddingBottom);
    // The one before it moved up by the new row's height.
    EXPECT_EQ(list.view.widgetFor(keyOf(9999))->geometry().bottom() + 1,
              geometry.top() - st::messageListView().spacing);
}

TEST(MessageListViewTest, ScrolledUpWhatTheReaderSeesStaysPut)
{
    ListFixture list(10000);
    list.view.jumpTo(3000);
    // This key and its top edge are the reference for all the steps below.
    const auto [key, top] = list.topVisible();
    ASSERT_FALSE(key.isEmpty());
    // Larger serials are newer and sit lower on the screen: serial - 1 is the row just above,
    // serial + 2 the second one below.
    const int serial = key.mid(1).toInt();

    struct Step {
        const char *what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"messages arrive", [&] { list.arrive(10000); list.arrive(10001); }},
        {"a built row above grows", [&] {
             // This row lies just outside the viewport. It has a widget only thanks to the build
             // margin.
             QWidget *above = list.view.widgetFor(keyOf(serial - 1));
             ASSERT_NE(above, nullptr);
             above->setFixedHeight(above->height() + 70);
         }},
        {"a visible row below shrinks", [&] {
             QWidget *below = list.view.widgetFor(keyOf(serial + 2));
             ASSERT_NE(below, nullptr);
             // Set on the widget and not in heights, so the view can learn of it only from the row
             // itself.
             below->setFixedHeight(20);
         }},
        {"an unbuilt row far above changes", [&] {
             // m5 sits near the oldest end and has no widget, so only the stored layout can
             // change, thousands of rows above the reader.
             list.heights[keyOf(5)] = 400;
             list.view.refresh(keyOf(5));
         }},
        {"a row below leaves", [&] { list.serials.removeAll(serial + 1); list.apply(QSet<QString>{}); }},
        {"the view gets shorter", [&] { list.view.resize(kViewWidth, kViewHeight - 100); }},
    };
    // The steps add up: each starts from what the one before left, while key and top stay those
    // from before the first. Their order matters, since serial + 1 leaves in the fifth step and
    // the check after the loop counts on that.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        list.settle();
        ASSERT_TRUE(list.view.isBuilt(key));
        EXPECT_EQ(list.view.widgetFor(key)->y(), top);
        // Rules out a view that passes by falling back to the newest end.
        EXPECT_GT(list.view.offset(), 0);
    }

    // The row itself gone: the next one down keeps its place.
    const int nextTop = list.view.widgetFor(keyOf(serial + 2))->y();
    // serial + 1 left in an earlier step, so serial + 2 is now the direct neighbour below and
    // takes over as the reference.
    list.serials.removeAll(serial);
    list.apply(QSet<QString>{});
    EXPECT_EQ(list.view.widgetFor(keyOf(serial + 2))->y(), nextTop);
}

TEST(MessageListViewTest, EnsureVisiblePlacesARowByItsAlignment)
{
    ListFixture list(10000);
    QSignalSpy finished(&list.view, &MessageListView::scrollFinished);
    const int view = list.view.viewportHeight();

    struct Case {
        int serial;
        qreal alignment;
        int ms;
    };
    // Mixes direct and animated scrolls, goes further back each time and finally returns, so most
    // targets have no widget when the scroll begins.
    const Case cases[] = {{9900, 0.5, 0}, {9700, 0.0, 0}, {9500, 1.0, 200}, {9000, 0.5, 200}, {9980, 0.5, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        finished.clear();
        list.view.ensureVisible(keyOf(c.serial), c.alignment, c.ms, QEasingCurve::OutCubic);
        EXPECT_EQ(list.view.isAnimating(), c.ms > 0);
        // wait() counts only signals that come after it starts, so even a scroll of 0 ms has to
        // report its end from the event loop and not from inside ensureVisible().
        ASSERT_TRUE(finished.wait(2000));
        EXPECT_EQ(finished.size(), 1);
        ASSERT_TRUE(list.view.isBuilt(keyOf(c.serial)));
        const QRect row = list.view.widgetFor(keyOf(c.serial))->geometry();
        // Alignment 0 puts the row at the top, 1 at the bottom. For m9900, 40 px high in a 600 px
        // viewport, 0.5 gives 0.5 * (600 - 40) = 280.
        EXPECT_NEAR(row.top(), c.alignment * (view - row.height()), 1.0);
    }

    // An unknown key and an interrupted scroll report their end too.
    finished.clear();
    list.view.ensureVisible(QStringLiteral("gone"), 0.5, 200, QEasingCurve::OutCubic);
    EXPECT_TRUE(finished.wait(2000));
    finished.clear();
    // The scroll would take 10 s and the wait below ends after 2 s, so the signal can only come
    // from the interruption.
    list.view.ensureVisible(keyOf(100), 0.5, 10000, QEasingCurve::OutCubic);
    list.view.jumpTo(0);
    EXPECT_FALSE(list.view.isAnimating());
    EXPECT_TRUE(finished.wait(2000));
    EXPECT_EQ(list.view.offset(), 0);
}

TEST(MessageListViewTest, JumpToClampsAndReportsTheNextFrame)
{
    ListFixture list(10000);
    QSignalSpy laidOut(&list.view, &MessageListView::laidOut);

    list.view.jumpTo(-50);
    EXPECT_EQ(list.view.offset(), 0);
    // Adding anything to this value before clamping it would overflow.
    list.view.jumpTo(std::numeric_limits<int>::max());
    EXPECT_EQ(list.view.offset(), list.view.maxExtent());

    // Paging up from the newest end, as a jump to an unbuilt row does,
    // builds the rows that come into view.
    list.view.jumpTo(0);
    EXPECT_FALSE(list.view.isBuilt(keyOf(9950)));
    int steps = 0;
    // Below m9950 lie 49 rows with 2960 px of height, about five pages plus spacing. The limit of
    // 100 only keeps a failing view from looping forever.
    while (!list.view.isBuilt(keyOf(9950)) && steps++ < 100) {
        // Cleared before the jump, so the wait sees a signal that belongs to this page.
        laidOut.clear();
        list.view.jumpTo(list.view.offset() + list.view.viewportHeight());
        ASSERT_TRUE(laidOut.wait(2000));
    }
    EXPECT_TRUE(list.view.isBuilt(keyOf(9950)));

    // Asking for a frame when nothing changed still reports one.
    laidOut.clear();
    list.view.requestLayout();
    EXPECT_TRUE(laidOut.wait(2000));

    // An empty list has nothing to scroll.
    list.serials.clear();
    list.apply();
    // The extent stops at 0 and does not turn negative when the content is shorter than the
    // viewport.
    EXPECT_EQ(list.view.maxExtent(), 0);
    EXPECT_EQ(list.view.offset(), 0);
    EXPECT_TRUE(list.view.builtKeys().isEmpty());
}

TEST(MessageListViewTest, WheelKeysAndScrollBarMoveTheView)
{
    // Exact estimates: a move beyond the built margin corrects nothing.
    ListFixture list(10000, true);
    const int line = st::messageListView().lineStep;
    // A page is one line less than the viewport, so a strip of the old page stays in view.
    const int page = list.view.viewportHeight() - line;
    auto wheel = [&](QPoint pixels, QPoint angle) {
        const QPointF at(100, 100);
        QWheelEvent event(at, list.view.viewport()->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent() delivers at once, so the offset can be read right after it.
        QApplication::sendEvent(list.view.viewport(), &event);
    };
    struct Case {
        const char *what;
        std::function<void()> act;
        int moved; // towards the oldest end
    };
    // 120 angle units are one wheel notch and move wheelScrollLines() lines. The touchpad case
    // passes both deltas and expects 37, so pixels win over the angle.
    const Case cases[] = {
        {"a wheel notch away", [&] { wheel({}, {0, 120}); }, QApplication::wheelScrollLines() * line},
        {"a wheel notch back", [&] { wheel({}, {0, -120}); }, -QApplication::wheelScrollLines() * line},
        {"a touchpad's pixels", [&] { wheel({0, 37}, {0, 120}); }, 37},
        {"page up", [&] { QTest::keyClick(&list.view, Qt::Key_PageUp); }, page},
        {"page down", [&] { QTest::keyClick(&list.view, Qt::Key_PageDown); }, -page},
        {"the bar dragged up", [&] {
             // The bar runs against the offset, as value = maxExtent - offset. Lowering it by 500
             // therefore raises the offset by 500.
             QScrollBar *bar = list.view.verticalScrollBar();
             bar->setValue(bar->value() - 500);
         }, 500},
    };
    // Far enough from both ends that none of the moves gets clamped.
    list.view.jumpTo(5000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = list.view.offset();
        c.act();
        EXPECT_EQ(list.view.offset(), before + c.moved);
        EXPECT_EQ(list.view.verticalScrollBar()->value(), list.view.maxExtent() - list.view.offset());
    }
    // Home leads to the oldest row, which is the start of the history, and End to the newest.
    QTest::keyClick(&list.view, Qt::Key_Home);
    EXPECT_EQ(list.view.offset(), list.view.maxExtent());
    QTest::keyClick(&list.view, Qt::Key_End);
    EXPECT_EQ(list.view.offset(), 0);
}

TEST(MessageListViewTest, AWidthChangeMeasuresBuiltRowsAgainAndTheBarFollowsTheLayoutDirection)
{
    MessageListView view;
    const QString text = QStringLiteral("word ").repeated(80);
    view.setBuilder([&](const QString &key, int) {
        auto *label = new QLabel(text);
        label->setObjectName(key);
        label->setWordWrap(true);
        return label;
    });
    view.resize(kViewWidth, kViewHeight);
    view.show();
    QList<MessageListView::Entry> entries;
    // The serial is the index here, so m0 is the newest row, unlike in ListFixture.
    for (int i = 0; i < 50; ++i)
        entries.append({keyOf(i), 30});
    view.setEntries(entries);
    // The same pointer is read after the resize, so the view has to keep this widget. At offset 0
    // the newest row stays in view throughout.
    QWidget *row = view.widgetFor(keyOf(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->height(), row->heightForWidth(view.viewport()->width()));
    const int wide = row->height();

    view.resize(kViewWidth / 2, kViewHeight);
    QCoreApplication::processEvents();
    EXPECT_EQ(row->width(), view.viewport()->width());
    EXPECT_EQ(row->height(), row->heightForWidth(view.viewport()->width()));
    // Half the width wraps the same 80 words into more lines.
    EXPECT_GT(row->height(), wide);
    EXPECT_EQ(view.offset(), 0);
    EXPECT_EQ(row->geometry().bottom() + 1, view.viewportHeight() - st::messageListView().paddingBottom);

    // Right to left moves the bar to the left edge and nothing else.
    ASSERT_TRUE(view.verticalScrollBar()->isVisible());
    const int y = row->y();
    view.setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    EXPECT_LT(view.verticalScrollBar()->geometry().x(), view.viewport()->geometry().x());
    EXPECT_EQ(row->y(), y);
}
