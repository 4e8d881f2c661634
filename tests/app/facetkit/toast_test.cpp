/*
 * Checks the short notices that showAppToast puts on a window's OverlayLayer: their fades,
 * stacking, placement and how presses pass through them. Time comes from a FakeClock that the
 * fixture installs as the global clock, so a test moves it by hand and then runs the Qt events
 * that follow. Toasts are found again by going through the overlay's entries; LifeOfAToast instead
 * builds an AppToast directly and watches its opacity and its done callback.
 */
#include "app/facetkit/toast.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/popup_menu.h"
#include "platform/core/clock.h"
#include "platform/ui/overlay_layer.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace facetkit;
using platform::FakeClock;
using platform::ui::OverlayLayer;
using std::chrono::milliseconds;

namespace {

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before any toast is made, so that fades and timers follow the fake clock and
        // wait for the test to advance it.
        platform::Clock::setInstance(&clock);
        LastPointerPosition::install();
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        button = new QPushButton(QStringLiteral("Beneath"), window.get());
        field = new QLineEdit(window.get());
        field->setGeometry(10, 10, 200, 30);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The window goes first and its deferred deletions are run while the fake clock is still
        // installed. The clock is unhooked last, since the fixture's own `clock` is destroyed soon
        // after.
        window.reset();
        settle();
        platform::Clock::setInstance(nullptr);
    }
    static void settle()
    {
        // Deferred deletions are sent explicitly because processEvents() called outside a running
        // event loop leaves them queued. Several rounds are made since handling one event can post
        // another.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QList<AppToast *> toasts() const
    {
        QList<AppToast *> result;
        for (QWidget *entry : OverlayLayer::of(window.get())->entries()) {
            if (auto *toast = qobject_cast<AppToast *>(entry))
                result.append(toast);
        }
        return result;
    }
    AppToast *show(const QString &message, std::optional<QRect> centerOver = std::nullopt)
    {
        showAppToast(field, message, centerOver);
        const QList<AppToast *> all = toasts();
        return all.isEmpty() ? nullptr : all.last();
    }
    // Moves the clock to `ms` after the start.
    void at(qint64 ms)
    {
        // The advance is relative: from 100, at(2199) moves on by 2099. Times within a test must
        // therefore not go backwards.
        clock.advance(milliseconds(ms - clock.nowMs()));
        settle();
    }

    testing_support::UiStateGuard guard;
    FakeClock clock{0};
    std::unique_ptr<QWidget> window;
    QPushButton *button = nullptr;
    QLineEdit *field = nullptr;
};

TEST_F(ToastTest, LifeOfAToast)
{
    // What a toast shown at 0 looks like later, with a press (or a second
    // dismissal) at `pressAt` where one is given.
    struct Case {
        const char *name;
        qint64 pressAt;
        // -2 marks a moment when the toast must still be there but its opacity isn't compared.
        QList<std::pair<qint64, qreal>> opacities; // -1: gone
    };
    // Fading in takes 200 ms, the toast stands until 2000 and fades out in another 200. A press at
    // 100 starts the way out from the 0.5 reached so far and still takes 200 ms: 0.25 at 200, gone
    // at 300.
    const QList<Case> cases = {
        {"untouched", -1, {{0, 0.0}, {100, 0.5}, {200, 1.0}, {1000, 1.0}, {2000, 1.0}, {2100, 0.5}, {2199, -2}, {2200, -1}}},
        {"press while fading in", 100, {{100, 0.5}, {200, 0.25}, {299, -2}, {300, -1}}},
        {"press with the timer", 2000, {{2000, 1.0}, {2100, 0.5}, {2200, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clock.setNow(0);
        int done = 0;
        AppToast toast(QStringLiteral("Copied"), std::nullopt, [&done] { ++done; });
        for (const auto &[ms, opacity] : c.opacities) {
            clock.advance(milliseconds(ms - clock.nowMs()));
            if (ms == c.pressAt) {
                // The second call must neither restart the fade nor lead to a second done.
                toast.dismiss();
                toast.dismiss();
            }
            if (opacity == -1) {
                EXPECT_EQ(done, 1) << ms;
            } else {
                EXPECT_EQ(done, 0) << ms;
                if (opacity >= 0) {
                    EXPECT_NEAR(toast.opacity(), opacity, 0.1) << ms;
                }
            }
        }
        clock.advance(milliseconds(5000));
        EXPECT_EQ(done, 1) << "done once";
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST_F(ToastTest, ToastsStackAndLeaveOnTheirOwnTimers)
{
    // Shown at 0 and 100, the two leave at 2200 and 2300; an equal text neither merges them nor
    // extends the first.
    AppToast *first = show(QStringLiteral("Backup saved"));
    ASSERT_NE(first, nullptr);
    at(100);
    AppToast *second = show(QStringLiteral("Backup saved"));
    ASSERT_NE(second, first);
    EXPECT_EQ(toasts().size(), 2);
    EXPECT_EQ(first->geometry(), second->geometry()) << "the same place";
    EXPECT_EQ(toasts().last(), second) << "the newer on top";
    at(2199);
    EXPECT_EQ(toasts().size(), 2);
    at(2200);
    EXPECT_EQ(toasts(), QList<AppToast *>{second});
    at(2299);
    EXPECT_EQ(toasts().size(), 1);
    at(2300);
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ToastTest, APressAnywhereEndsEveryToastAndStillActsBeneath)
{
    AppToast *first = show(QStringLiteral("One"));
    AppToast *second = show(QStringLiteral("Two"));
    at(500);
    // The button lies right under the toasts.
    button->setGeometry(second->geometry());
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // Sent through the window handle, so Qt itself picks the widget under the point, as for a real
    // click. A click sent straight to the button would pass even if the toasts swallowed the
    // mouse.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, second->geometry().center());
    settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(first->dismissing());
    EXPECT_TRUE(second->dismissing());
    // 500 plus the 200 of the fade out; untouched, both would stay until 2200.
    at(700);
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ToastTest, Placement)
{
    // Near the bottom, centred across the window.
    AppToast *bottom = show(QStringLiteral("Sender blocked"));
    const QRect pill = bottom->pillRect().translated(bottom->pos());
    // QRect::bottom() is the last row inside, one less than top plus height: with 32 free below,
    // 500 - 32 - 1 = 467.
    EXPECT_EQ(pill.bottom(), window->height() - 32 - 1);
    EXPECT_NEAR(pill.center().x(), window->width() / 2, 1);

    // Centred over a rectangle.
    const QRect area(40, 60, 300, 200);
    AppToast *over = show(QStringLiteral("Copied"), area);
    const QRect centred = over->pillRect().translated(over->pos());
    EXPECT_NEAR(centred.center().x(), area.center().x(), 1);
    EXPECT_NEAR(centred.center().y(), area.center().y(), 1);

    // A long message wraps and keeps 24 free at each side, also after the
    // window narrows.
    const QString longText = QStringLiteral("A very long notice about a file with a long name ").repeated(6);
    AppToast *wide = show(longText);
    for (int width : {600, 320}) {
        window->resize(width, 500);
        settle();
        const QRect wrapped = wide->pillRect().translated(wide->pos());
        EXPECT_GE(wrapped.left(), 24) << width;
        EXPECT_LE(wrapped.right(), width - 24 - 1) << width;
        EXPECT_GT(wrapped.height(), pill.height() + 10) << "more than one line at " << width;
    }
}

// The primary action at the bottom of a screen (Next below the seed words)
// stays in sight: the toast rises above it, and above a second one on it.
TEST_F(ToastTest, RisesAboveThePrimaryActionsItWouldCover)
{
    // In the 500 high window `next` covers rows 440 to 487 and `above` rows 390 to 437. A pill
    // ending at 467 would hit the first, and one lifted just over that would hit the second, so
    // the toast has to clear both and end above 390. `aside` stands at the top, out of the way.
    auto *next = new PrimaryButton(QStringLiteral("Next"), window.get());
    next->setAction([] {});
    next->setGeometry(0, window->height() - 60, window->width(), 48);
    auto *above = new PrimaryButton(QStringLiteral("Copy"), window.get());
    above->setAction([] {});
    above->setGeometry(0, window->height() - 110, window->width(), 48);
    auto *aside = new PrimaryButton(QStringLiteral("Elsewhere"), window.get());
    aside->setGeometry(0, 0, 100, 48);
    for (QWidget *w : {static_cast<QWidget *>(next), static_cast<QWidget *>(above), static_cast<QWidget *>(aside)})
        w->show();
    AppToast *toast = show(QStringLiteral("Copied. The clipboard is wiped in a minute."));
    const QRect placed = toast->geometry();
    EXPECT_FALSE(placed.intersects(next->geometry()));
    EXPECT_FALSE(placed.intersects(above->geometry()));
    EXPECT_LT(placed.bottom(), above->geometry().top());
    EXPECT_GT(placed.top(), 60);
    EXPECT_NEAR(toast->pillRect().translated(toast->pos()).center().x(), window->width() / 2, 1);
}

TEST_F(ToastTest, NeverTakesFocusAndNeedsAWindow)
{
    field->setFocus();
    AppToast *toast = show(QStringLiteral("<img src=x>"));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(toast->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(toast->message(), QStringLiteral("<img src=x>"));

    EXPECT_NO_THROW(showAppToast(nullptr, QStringLiteral("nowhere")));

    // A line break in the message starts a new line in the pill.
    AppToastPill oneLine(QStringLiteral("Saved. Again"));
    AppToastPill twoLines(QStringLiteral("Saved.\nAgain"));
    // 1000 is far more than either text needs, so the extra height comes from the line break and
    // not from wrapping.
    EXPECT_GT(twoLines.pillSizeFor(1000).height(), oneLine.pillSizeFor(1000).height());
}

} // namespace
