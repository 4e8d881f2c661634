/*
 * Drives the PIN pad widgets with key and mouse events, covering focus, presses, clearing, length
 * changes, the spinner, the shake and the page around the pad. The fixture's show() puts a panel
 * into a KeyRecorder window, waits for it to become active and supplies a check if the options
 * have none. A key that the panel does not take travels on to the recorder, which is how the tests
 * tell handled keys from those let through. Checks and animations go on in the event loop, so
 * their results are awaited with waitUntil.
 */
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/style_pin.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/ui/navigator.h"
#include "platform/ui/text_scale.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace facetkit;
using testing_support::waitUntil;

namespace {

// Records the keys that reach it, i.e. that the panel inside let go.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    // Key events arrive accepted, so a recorded key stops here.
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

class PinPadPanelTest : public ::testing::Test {
protected:
    // May be called again within a test: the new window replaces the old one, which takes its
    // panel along, and panel then points to the new one.
    void show(PinPadOptions options)
    {
        if (!options.onCompleted) {
            options.onCompleted = [this](QString pin) -> QCoro::Task<bool> {
                checks.append(pin);
                // Read when the check begins, to catch a check that starts before the last dot is
                // on the screen. panel is looked up at that moment, so it may be assigned after
                // this lambda.
                lastDotPaintedAtCheck = panel->dots()->dots().last()->paintedFilled();
                co_return answer;
            };
        }
        window = std::make_unique<KeyRecorder>();
        auto *layout = new QVBoxLayout(window.get());
        panel = new PinPadPanel(std::move(options));
        // The layout hands the panel to the window, so the panel member only refers to it.
        layout->addWidget(panel);
        window->resize(400, 600);
        window->show();
        window->activateWindow();
        // A failed ASSERT leaves only show(), not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(panel->hasFocus());
    }

    testing_support::UiStateGuard guard;
    std::unique_ptr<KeyRecorder> window;
    PinPadPanel *panel = nullptr;
    QStringList checks;
    bool lastDotPaintedAtCheck = false;
    bool answer = true;
};

} // namespace

TEST_F(PinPadPanelTest, TheCheckStartsOnlyOnceTheLastDotWasPainted)
{
    show({});
    QTest::keyClicks(panel, QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return !checks.isEmpty(); }));
    EXPECT_EQ(checks, QStringList{QStringLiteral("1234")});
    EXPECT_TRUE(lastDotPaintedAtCheck);
    // An accepted PIN empties the entry as well, so the pad can be used again.
    EXPECT_TRUE(waitUntil([&] { return panel->state()->enteredCount() == 0 && !panel->state()->isBusy(); }));
}

TEST(PinPadPanelFocusTest, TakesTheKeysFromAHolderAroundItButNotFromAField)
{
    testing_support::UiStateGuard guard;
    // The program's window: a main window whose central root holds the keys
    // until a page takes them; the PIN page arrives later.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *root = new QWidget;
    // Without a focus policy that allows it, root could not stand for a widget that holds the
    // keys.
    root->setFocusPolicy(Qt::StrongFocus);
    new QVBoxLayout(root);
    auto *field = new QLineEdit;
    layout->addWidget(root);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // root is an ancestor of the new panel, the field lies beside it. Only the first may lose the
    // focus to the panel.
    for (QWidget *holder : {static_cast<QWidget *>(root), static_cast<QWidget *>(field)}) {
        holder->setFocus();
        ASSERT_TRUE(holder->hasFocus());
        auto *panel = new PinPadPanel({});
        root->layout()->addWidget(panel);
        panel->show();
        QApplication::processEvents();
        EXPECT_EQ(panel->hasFocus(), holder == root);
        // Removed so that the next round meets a root without a panel.
        delete panel;
    }

    // A click on a PIN page's background keeps the keys with its pad.
    auto *page = new PinPadScaffold({.title = QStringLiteral("PIN")}, {});
    root->layout()->addWidget(page);
    page->show();
    QApplication::processEvents();
    // Moves the focus off the pad first, so the click has to bring it back. The point (4, 4) is in
    // the page's corner.
    root->setFocus();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(page->panel()->hasFocus());
}

TEST_F(PinPadPanelTest, KeysActWhenPressedEvenWhenTheReleaseMissesThem)
{
    show({});
    NumPad *pad = panel->numPad();
    // Only the press is sent here, and the digit must already count.
    QTest::mousePress(pad->digitKey(5), Qt::LeftButton);
    EXPECT_EQ(panel->state()->enteredCount(), 1);
    // Dragged off the key before the release: the digit stays entered.
    QTest::mouseMove(pad->digitKey(9));
    QTest::mouseRelease(pad->digitKey(5), Qt::LeftButton, {}, QPoint(-40, -40));
    EXPECT_EQ(panel->state()->enteredCount(), 1);
    // The 0 makes two digits and the backspace key takes it away again, leaving the 5.
    QTest::mouseClick(pad->digitKey(0), Qt::LeftButton);
    QTest::mouseClick(pad->backspaceKey(), Qt::LeftButton);
    EXPECT_EQ(panel->state()->enteredCount(), 1);
    // The keys never take the keyboard from the panel.
    EXPECT_TRUE(panel->hasFocus());
}

TEST_F(PinPadPanelTest, EscapeClearsThePanelAndGoesNoFurther)
{
    show({});
    int shortcutRuns = 0;
    // Qt lets a matching shortcut take a key before the focus widget gets it, unless that widget
    // accepts the ShortcutOverride event first. Zero runs therefore show that the panel claims
    // Escape early enough.
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutRuns; });

    QTest::keyClicks(panel, QStringLiteral("123"));
    ASSERT_EQ(panel->state()->enteredCount(), 3);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(panel->state()->enteredCount(), 0);
    EXPECT_EQ(shortcutRuns, 0);
    EXPECT_TRUE(window->keys.isEmpty());
    // A key that is not the panel's goes on to the parent.
    QTest::keyClick(panel, Qt::Key_A);
    // Exactly one key, so neither the digits nor Escape reached the parent.
    EXPECT_EQ(window->keys, QList<int>{Qt::Key_A});
}

TEST_F(PinPadPanelTest, ClearAndSideKeys)
{
    int sideRuns = 0;
    PinPadOptions withClear;
    withClear.showClearKey = true;
    show(withClear);
    QTest::keyClicks(panel, QStringLiteral("12"));
    QTest::mouseClick(panel->numPad()->sideKey(), Qt::LeftButton);
    EXPECT_EQ(panel->state()->enteredCount(), 0);

    PinPadOptions withSide;
    withSide.showClearKey = true; // the owner's key wins over the clear key
    withSide.sideKeyIcon = QStringLiteral("info");
    withSide.onSideKey = [&] { ++sideRuns; };
    show(withSide);
    QTest::keyClicks(panel, QStringLiteral("12"));
    QTest::mouseClick(panel->numPad()->sideKey(), Qt::LeftButton);
    EXPECT_EQ(sideRuns, 1);
    // The digits stay: the side key ran the owner's action in place of clearing.
    EXPECT_EQ(panel->state()->enteredCount(), 2);

    show({});
    // With neither option set the key is still part of the pad but does nothing.
    EXPECT_FALSE(panel->numPad()->sideKey()->hasAction());
}

TEST_F(PinPadPanelTest, LengthKeysAndDotSpacing)
{
    int length = 4;
    PinPadOptions options;
    options.length = length;
    // The + and − keys only report the wanted length. The owner, here the test, has to pass it
    // back through setLength().
    options.onLengthChanged = [&](int next) {
        length = next;
        panel->setLength(next);
    };
    show(options);

    struct Case {
        int length;
        int gap; // between two dots
        bool minus;
        bool plus;
    };
    // The minus key is missing at the shortest length, 4, and the plus key at the longest, 8. The
    // gap shrinks as dots are added.
    const Case cases[] = {
        {4, 24, false, true}, {5, 24, true, true}, {6, 16, true, true}, {7, 16, true, true}, {8, 12, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        panel->setLength(c.length);
        // Lets the layout place the new dots before their geometry is read.
        QApplication::processEvents();
        PinDots *dots = panel->dots();
        ASSERT_EQ(dots->dots().size(), c.length);
        const QRect a = dots->dots()[0]->geometry();
        const QRect b = dots->dots()[1]->geometry();
        // QRect::right() is left + width - 1. A dot from 0 to 17 and the next one at 42 give 42 -
        // 17 - 1 = 24.
        EXPECT_EQ(b.left() - a.right() - 1, c.gap);
        EXPECT_EQ(a.size(), QSize(18, 18));
        // isVisibleTo() asks whether the key would show if dots did, regardless of the state of
        // the window.
        EXPECT_EQ(dots->minusKey()->isVisibleTo(dots), c.minus);
        EXPECT_EQ(dots->plusKey()->isVisibleTo(dots), c.plus);
        // The boxes of the − and + keys stay, so the dots never move.
        EXPECT_EQ(dots->minusKey()->parentWidget()->width(), 40);
    }

    // + with two digits entered: one digit longer, and the digits are gone.
    panel->setLength(4);
    length = 4;
    QApplication::processEvents();
    QTest::keyClicks(panel, QStringLiteral("12"));
    QTest::mouseClick(panel->dots()->plusKey(), Qt::LeftButton);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(panel->state()->enteredCount(), 0);
    EXPECT_EQ(panel->dots()->dots().size(), 5);
}

TEST_F(PinPadPanelTest, AFailingCheckShakesLikeAWrongPinAndFreesThePad)
{
    PinPadOptions options;
    options.onCompleted = [](QString) -> QCoro::Task<bool> {
        throw platform::PlatformException(QStringLiteral("keychain"), QStringLiteral("locked"));
        // Never reached, but it makes the lambda a coroutine, so the exception is kept in the task
        // until it is awaited. Without it the call itself would throw.
        co_return true;
    };
    show(options);
    QTest::keyClicks(panel, QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return panel->state()->hasError(); }));
    for (PinDot *dot : panel->dots()->dots()) {
        EXPECT_FALSE(dot->isFilled());
        EXPECT_EQ(dot->ringColor(), st::pinPad().errorRing.color());
    }
    // A value above 4 is seen only while the shake is under way, as the offset starts and ends at
    // 0.
    EXPECT_TRUE(waitUntil([&] { return panel->shakeRow()->offset() > 4; }));
    // The error look has to run out first, hence a limit of its own.
    EXPECT_TRUE(waitUntil([&] { return !panel->state()->isBusy(); }, 3000));
    EXPECT_EQ(panel->dots()->dots()[0]->ringColor(), st::pinPad().ring.color());
    QTest::keyClicks(panel, QStringLiteral("9"));
    EXPECT_EQ(panel->state()->enteredCount(), 1);
}

TEST_F(PinPadPanelTest, ALongCheckShowsTheSpinnerAndDimsThePad)
{
    // Installed before show(), so the panel does its timing on this clock from the start.
    platform::FakeClock clock;
    platform::Clock::setInstance(&clock);
    bool answered = false;
    PinPadOptions options;
    options.onCompleted = [&](QString) -> QCoro::Task<bool> {
        auto wait = platform::Clock::instance().sleep(std::chrono::milliseconds(1000));
        co_await std::move(wait);
        answered = true;
        co_return true;
    };
    show(options);
    QTest::keyClicks(panel, QStringLiteral("1234"));
    // Real time for painting the last dot and starting the check. If the clock moved earlier, the
    // 250 ms would pass before there was a check to measure.
    QTest::qWait(20);
    // Long enough for the spinner, but well short of the 1000 ms the check takes.
    clock.advance(std::chrono::milliseconds(250));
    QApplication::processEvents();
    EXPECT_TRUE(panel->spinner()->isVisible());
    EXPECT_FALSE(panel->dots()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(panel->numPad()->contentOpacity(), 0.35); }));
    // Pad keys do nothing meanwhile.
    QTest::mouseClick(panel->numPad()->digitKey(1), Qt::LeftButton);
    // 250 + 800 = 1050 ms passes the end of the check.
    clock.advance(std::chrono::milliseconds(800));
    ASSERT_TRUE(waitUntil([&] { return answered && !panel->state()->isBusy(); }));
    EXPECT_FALSE(panel->spinner()->isVisible());
    // Also shows that the click on the pad during the check was dropped and not kept for later.
    EXPECT_EQ(panel->state()->enteredCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(panel->numPad()->contentOpacity(), 1.0); }));
    // The clock is a local of this test and must not stay installed after it ends.
    platform::Clock::setInstance(nullptr);
}

TEST(PinPadShake, OutToTheRightAndBack)
{
    EXPECT_DOUBLE_EQ(ShakeX::offsetAt(0, 32), 0);
    EXPECT_DOUBLE_EQ(ShakeX::offsetAt(1, 32), 0);
    qreal peak = 0;
    for (int i = 0; i <= 100; ++i) {
        // The second argument is the distance: 32 gives a peak of 16, half of it. No offset falls
        // below 0, so the row never swings to the left.
        const qreal offset = ShakeX::offsetAt(i / 100.0, 32);
        EXPECT_GE(offset, 0);
        peak = std::max(peak, offset);
    }
    // The peak may lie between two of the 101 samples, hence the tolerance.
    EXPECT_NEAR(peak, 16, 0.5);
}

TEST(PinPadScaffoldTest, TheTitleShowsOnlyWithoutABar)
{
    testing_support::UiStateGuard guard;
    PinPadScaffold titled({QStringLiteral("Corvane"), nullptr, nullptr}, {});
    ASSERT_NE(titled.titleLabel(), nullptr);
    EXPECT_EQ(titled.titleLabel()->text(), QStringLiteral("Corvane"));
    EXPECT_EQ(titled.titleLabel()->font().pixelSize(), 44);

    // The third field holds the bar. With one present no title label is created, even though a
    // title is given.
    PinPadScaffold barred({QStringLiteral("Corvane"), nullptr, new QWidget}, {});
    EXPECT_EQ(barred.titleLabel(), nullptr);
}

TEST(PinPadScaffoldTest, APagePushedIntoAScaledWindowTakesItsTextScale)
{
    testing_support::UiStateGuard guard;
    // Puts a pushed page in place at once, with no transition to wait for.
    platform::ui::Navigator::setAnimationsEnabled(false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *navigator = new platform::ui::Navigator;
    layout->addWidget(navigator);
    // Set before the page exists, so the page has to pick the factor up when it enters the window.
    platform::ui::TextScale::setFactor(&window, 1.4);
    window.resize(420, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Built without a parent, so at this point it cannot know the scale of the window.
    auto *page = new PinPadScaffold({}, {});
    navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, page));
    QApplication::processEvents();
    const qreal digitSize = platform::ui::Theme::textRole(st::pinPad().digitRole).size;
    // Pixel sizes are whole numbers, so the product is rounded: a size of 25 would become 35.
    EXPECT_EQ(page->panel()->numPad()->digitKey(1)->font().pixelSize(), qRound(digitSize * 1.4));
}
