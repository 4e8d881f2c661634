/*
 * Tests the kit's buttons: how they go busy around an asynchronous action, and how they paint
 * icons and labels. For the busy tests a Gate holds the action's coroutine open until the test
 * lets it end or fail, so the state in between can be inspected without timing. The painting tests
 * grab a button into an image and count or locate pixels by colour, which is why the icons used
 * are solid squares and the sizes are fixed.
 */
#include "app/facetkit/bars.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/fab.h"
#include "app/facetkit/tokens.h"
#include "test_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro6/qcoro/qcorosignal.h>

using namespace facetkit;
using testing_support::waitUntil;

namespace {

// Lets a test decide when an action's operation ends, and how.
class Gate : public QObject {
    Q_OBJECT
public:
    // The outcome is stored before the signal goes out, because emitting it may resume the waiting
    // coroutine, which reads fails() straight away.
    void open(bool fail = false)
    {
        m_fail = fail;
        Q_EMIT opened();
    }
    bool fails() const { return m_fail; }

Q_SIGNALS:
    void opened();

private:
    bool m_fail = false;
};

// The gate must outlive the coroutine, which keeps only the pointer. A signal is not remembered,
// so an open() that comes before the co_await is lost and the task would go on waiting for the
// next one.
QCoro::Task<void> waitFor(Gate *gate)
{
    co_await qCoro(gate, &Gate::opened);
    if (gate->fails())
        throw std::runtime_error("action failed");
}

// Runs one button type through two presses, the first ending well and the second with an
// exception. Button needs a constructor from a label and the busy and spinner queries used below.
template <typename Button>
void pressWhileBusy()
{
    Button button(QStringLiteral("Save"));
    button.resize(300, 48);
    button.show();
    Gate gate;
    int calls = 0;
    // With no co_await of its own this lambda is a plain function: it counts the press at once and
    // passes on the task of waitFor().
    button.setAsyncAction([&]() -> QCoro::Task<void> {
        ++calls;
        return waitFor(&gate);
    });
    EXPECT_TRUE(button.isEnabled());

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(button.isBusy());
    EXPECT_TRUE(button.showsSpinner());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.label(), QStringLiteral("Save")); // the label stays beside the spinner
    // A press during the run must be dropped, not queued: calls stays 1 here and is still just 2
    // after the second run.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);

    gate.open();
    // The button may leave the busy state only when the event loop runs, so the test waits instead
    // of checking right after open().
    EXPECT_TRUE(waitUntil([&] { return !button.isBusy(); }));
    EXPECT_TRUE(button.isEnabled());

    // A failing operation ends the busy state too; the failure stays with it.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isBusy());
    gate.open(true);
    EXPECT_TRUE(waitUntil([&] { return !button.isBusy(); }));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(calls, 2);
}

} // namespace

TEST(ButtonsTest, PrimaryShowsASpinnerAndTakesNoPressesWhileItsTaskRuns)
{
    pressWhileBusy<PrimaryButton>();
}

TEST(ButtonsTest, SecondaryShowsASpinnerAndTakesNoPressesWhileItsTaskRuns)
{
    pressWhileBusy<SecondaryButton>();
}

// Whether a button is enabled follows from whether it has an action: off at first, on after
// setAction(), off again after clearAction(). A plain action is over when the click returns, so no
// busy state is left behind.
TEST(ButtonsTest, PlainActionsAndMissingActions)
{
    PrimaryButton button(QStringLiteral("Go"));
    EXPECT_FALSE(button.isEnabled()); // no action
    int calls = 0;
    button.setAction([&] { ++calls; });
    EXPECT_TRUE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(button.isBusy());
    EXPECT_TRUE(button.isEnabled());
    button.clearAction();
    EXPECT_FALSE(button.isEnabled());
}

TEST(ButtonsTest, AnActionThatThrowsIsLoggedAndTheButtonGoesOn)
{
    // A failure the action leaves unhandled must not escape into the event
    // loop, where it would end the program.
    PrimaryButton button(QStringLiteral("Go"));
    int calls = 0;
    button.setAction([&] {
        ++calls;
        throw std::runtime_error("not handled");
    });
    EXPECT_NO_THROW(QTest::mouseClick(&button, Qt::LeftButton));
    // The second press shows that the first exception did not leave the button stuck.
    EXPECT_NO_THROW(QTest::mouseClick(&button, Qt::LeftButton));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(button.isEnabled());
}

// A child set by the caller replaces the label, and with it the place where the spinner would
// appear, so being disabled is the only sign of the busy state checked here.
TEST(ButtonsTest, ACustomChildShowsNoSpinnerButDisablesWhileBusy)
{
    PrimaryButton button;
    button.setChild(new QLabel(QStringLiteral("custom")));
    Gate gate;
    button.setAsyncAction([&] { return waitFor(&gate); });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isBusy());
    EXPECT_FALSE(button.showsSpinner());
    EXPECT_FALSE(button.isEnabled());
    gate.open();
    EXPECT_TRUE(waitUntil([&] { return button.isEnabled(); }));
}

TEST(ButtonsTest, IconPositionTextForm)
{
    EXPECT_EQ(toString(PrimaryButtonIconPosition::left), QStringLiteral("PrimaryButtonIconPosition.left"));
    EXPECT_EQ(toString(PrimaryButtonIconPosition::right), QStringLiteral("PrimaryButtonIconPosition.right"));
}

TEST(ButtonsTest, BusyButtonDrawsDifferentlyFromIdle)
{
    PrimaryButton button(QStringLiteral("Save"));
    button.resize(300, 48);
    Gate gate;
    button.setAsyncAction([&] { return waitFor(&gate); });
    const QImage idle = button.grab().toImage();
    QTest::mouseClick(&button, Qt::LeftButton);
    // Grabbed while the gate is still closed, so the picture is certain to show the running state.
    const QImage busy = button.grab().toImage();
    EXPECT_NE(idle, busy);
    gate.open();
    // The coroutine still points at the gate, so it is brought to its end before the locals go out
    // of scope.
    EXPECT_TRUE(waitUntil([&] { return !button.isBusy(); }));
}

namespace {
// A black square: an icon that carries no colour of its own.
QIcon blackIcon()
{
    QPixmap pixmap(26, 26);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

// The test's result is added as 0 or 1 for each pixel.
int countPixels(const QImage &image, const std::function<bool(QColor)> &test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y));
    }
    return count;
}

// The alpha limit matters: fully transparent pixels often read as 0, 0, 0 and would otherwise
// count as black.
bool nearlyBlack(QColor c)
{
    return c.alpha() > 200 && c.red() < 40 && c.green() < 40 && c.blue() < 40;
}
} // namespace

TEST(ButtonsTest, IconsTakeTheForegroundColourOfTheirControl)
{
    // Builds a colour test with a tolerance below 8 per channel. The expected colour is captured
    // by value because the returned lambda outlives the parameter.
    auto near = [](QColor expected) {
        return [expected](QColor c) {
            return std::abs(c.red() - expected.red()) < 8 && std::abs(c.green() - expected.green()) < 8
                   && std::abs(c.blue() - expected.blue()) < 8;
        };
    };
    PrimaryButton primary;
    primary.setAction([] {});
    primary.resize(200, 48);
    // Taken before the icon is set, as the baseline: the later count must rise above it by more
    // than 400 of the icon's 676 pixels, so white that was there already proves nothing.
    const int whiteWithout = countPixels(primary.grab().toImage(), near(Qt::white));
    primary.setIcon(blackIcon());
    const QImage withIcon = primary.grab().toImage();
    EXPECT_EQ(countPixels(withIcon, nearlyBlack), 0);
    EXPECT_GT(countPixels(withIcon, near(Qt::white)), whiteWithout + 400); // most of the 26 × 26 square

    SecondaryButton secondary;
    secondary.setAction([] {});
    // The icon must take on this colour, set on the button itself, and not a fixed one.
    secondary.setColor(kitColor(KitColor::destructive));
    secondary.setIcon(blackIcon());
    secondary.resize(200, 48);
    const QImage outlined = secondary.grab().toImage();
    EXPECT_EQ(countPixels(outlined, nearlyBlack), 0);
    EXPECT_GT(countPixels(outlined, near(kitColor(KitColor::destructive))), 400);

    BarIconButton action(blackIcon(), QStringLiteral("Help"));
    const QImage bar = action.grab().toImage();
    EXPECT_EQ(countPixels(bar, nearlyBlack), 0);
    // The icon is solid, so a single pixel inside it is enough to tell its colour.
    EXPECT_TRUE(near(kitColor(KitColor::accent))(bar.pixelColor(bar.width() / 2, bar.height() / 2)));

    PrimaryFab fab([] {}, QStringLiteral("Add"), blackIcon());
    const QImage round = fab.grab().toImage();
    EXPECT_EQ(countPixels(round, nearlyBlack), 0);
    EXPECT_TRUE(near(Qt::white)(round.pixelColor(28, 28)));
}

#include "buttons_test.moc"

namespace {
// The mean column of the columns where the white icon square stands (a
// label's letters are never 20 pixels tall).
double iconColumn(const QImage &image)
{
    // A column counts when at least 20 of its pixels are nearly white, which the 26 pixel square
    // reaches and letters do not. A square over columns 100 to 125 gives 112.5; with no such
    // column the result is -1.
    double sum = 0;
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        int white = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            white += c.red() > 240 && c.green() > 240 && c.blue() > 240;
        }
        if (white >= 20) {
            sum += x;
            ++columns;
        }
    }
    return columns ? sum / columns : -1;
}
} // namespace

// In right to left the icon (and the spinner in its place) stands at the
// start side, the right, and a right icon position puts it at the end.
TEST(ButtonsTest, ContentFollowsTheLayoutDirection)
{
    struct Case {
        Qt::LayoutDirection direction;
        PrimaryButtonIconPosition position;
        bool iconOnTheRight;
    } cases[] = {
        {Qt::LeftToRight, PrimaryButtonIconPosition::left, false},
        {Qt::LeftToRight, PrimaryButtonIconPosition::right, true},
        {Qt::RightToLeft, PrimaryButtonIconPosition::left, true},
        {Qt::RightToLeft, PrimaryButtonIconPosition::right, false},
    };
    for (const Case &c : cases) {
        PrimaryButton button(QStringLiteral("Save the file"));
        button.setAction([] {});
        button.setLayoutDirection(c.direction);
        button.setIconPosition(c.position);
        button.setIcon(blackIcon());
        button.resize(320, 48);
        const double column = iconColumn(button.grab().toImage());
        // -1 would pass for "on the left" in the next check, so a missing icon has to fail here
        // first. 160 is the middle of the 320 wide button.
        ASSERT_GE(column, 0);
        EXPECT_EQ(column > 160, c.iconOnTheRight) << int(c.direction) << " " << int(c.position) << " " << column;
    }
}

// A label without an icon stands in the middle of the face, in either
// direction, for the filled and the outlined button alike.
TEST(ButtonsTest, ALabelWithoutAnIconIsCentred)
{
    // Returns the middle between the first and the last column with ink, or -1 without any. One
    // ink pixel settles a column. The top and bottom 12 rows are left out so that horizontal edges
    // of the face do not count. Ink from 100 to 219 gives 159.5, within the 2 pixels allowed
    // around 160.
    auto inkCentre = [](const QImage &image, auto isInk) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 12; y < image.height() - 12; ++y) {
                if (isInk(image.pixelColor(x, y))) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        return first < 0 ? -1.0 : (first + last) / 2.0;
    };
    const auto white = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        PrimaryButton primary(QStringLiteral("Create a new key"));
        primary.setAction([] {});
        primary.setLayoutDirection(direction);
        // Without a margin the face spans the full 320 pixels, so its middle is 160.
        primary.setMargin({});
        primary.resize(320, 48);
        EXPECT_NEAR(inkCentre(primary.grab().toImage(), white), 160, 2) << int(direction);

        SecondaryButton secondary(QStringLiteral("Close"));
        secondary.setAction([] {});
        secondary.setLayoutDirection(direction);
        secondary.setMargin({});
        secondary.resize(320, 48);
        const QColor ink = secondary.color();
        // The tolerance is wide so that glyph edges blended with the background still count as
        // ink.
        const auto isInk = [ink](QColor c) {
            return std::abs(c.red() - ink.red()) < 40 && std::abs(c.green() - ink.green()) < 40
                   && std::abs(c.blue() - ink.blue()) < 40;
        };
        // The outline's ends are ink too: look between them.
        QImage inside = secondary.grab().toImage().copy(30, 0, 260, 48);
        // The cut starts at column 30, so 30 is added back: a centre of 130 in the cut is 160 in
        // the button.
        EXPECT_NEAR(inkCentre(inside, isInk) + 30, 160, 2) << int(direction);
    }
}
