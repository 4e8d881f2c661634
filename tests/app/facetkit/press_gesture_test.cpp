/*
 * Drives a press recognizer attached to a plain row widget with synthetic mouse events, and checks
 * which of three outcomes a sequence leads to: a tap, a long press, or an event the row leaves for
 * its parent. The first test runs a table of sequences, building a new parent, row and recognizer
 * per entry so that the counters start at zero. The second covers the pressed state and a tap
 * handler that destroys the row in the middle of its own release.
 */
#include "app/facetkit/press_gesture.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using facetkit::PressGesture;

namespace {

constexpr int kLongPressMs = 60;

// Records the presses the parent hears: those the row passes on.
class Parent : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

TEST(PressGesture, TellsATapFromALongPress)
{
    struct Case {
        const char *what;
        std::function<void(QWidget *)> act;
        int taps, longPresses, passedOn;
    };
    // Waits 160 ms, 100 past the threshold, so the long press has to fire while the button is
    // still down. The release that follows must not count as a tap too.
    const auto hold = [](QWidget *row, QPoint releaseAt) {
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(kLongPressMs + 100);
        QTest::mouseRelease(row, Qt::LeftButton, {}, releaseAt);
    };
    const Case cases[] = {
        {"a click", [](QWidget *row) { QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5)); }, 1, 0, 0},
        {"a secondary click", [](QWidget *row) { QTest::mouseClick(row, Qt::RightButton, {}, QPoint(5, 5)); }, 0, 1, 0},
        {"held, then let go", [&](QWidget *row) { hold(row, QPoint(5, 5)); }, 0, 1, 0},
        {"let go outside",
         [](QWidget *row) {
             QTest::mousePress(row, Qt::LeftButton, {}, QPoint(5, 5));
             // The row is 40 high, so y = 500 is far below it. The release also comes at once,
             // before the threshold, so neither callback may run.
             QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(5, 500));
         },
         0, 0, 0},
        // The second press arrives as a double click, which counts as a press.
        {"a double click is two taps",
         [](QWidget *row) {
             QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
             QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(5, 5));
             // The double click event only puts the button down, so this release is what completes
             // the second tap.
             QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(5, 5));
         },
         2, 0, 0},
        {"the middle button goes on to the parent",
         [](QWidget *row) { QTest::mouseClick(row, Qt::MiddleButton, {}, QPoint(5, 5)); }, 0, 0, 1},
    };
    for (const Case &c : cases) {
        Parent parent;
        parent.resize(200, 200);
        auto *row = new QWidget(&parent);
        row->setGeometry(0, 0, 200, 40);
        int taps = 0;
        int longPresses = 0;
        auto *press = new PressGesture(row, kLongPressMs, [&] { ++taps; }, [&] { ++longPresses; });
        parent.show();
        c.act(row);
        EXPECT_EQ(taps, c.taps) << c.what;
        EXPECT_EQ(longPresses, c.longPresses) << c.what;
        EXPECT_EQ(parent.presses, c.passedOn) << c.what;
        EXPECT_FALSE(press->pressed()) << c.what;
    }
}

TEST(PressGesture, PressedWhileHeldAndATapMayDeleteTheWidget)
{
    QWidget parent;
    auto *row = new QWidget(&parent);
    row->resize(100, 40);
    QPointer<QWidget> guard(row);
    // The handler deletes the row while the row's release event is still being delivered, so
    // nothing may touch the row once the callback returns. The empty long press handler is never
    // needed here.
    auto *press = new PressGesture(row, kLongPressMs, [&] { delete row; }, {});
    parent.show();
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(press->pressed());
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(5, 5));
    // QPointer turns null when its object is destroyed, which proves that the tap ran.
    EXPECT_FALSE(guard);
}
