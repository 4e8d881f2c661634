/*
 * Checks how the desktop window's bounds are chosen, restored and saved. The fixture swaps the
 * global preferences, clock and Qt message handler for its own, so saves land in a temporary file
 * and timers run only when a test advances the clock. Pure functions are tested with tables of
 * sizes and screens; the later tests write bounds, open a real window through
 * initDesktopWindowState, and read the file's values back after moves, resizes and flushes.
 */
#include "app/facetkit/window_bounds.h"
#include "platform/core/clock.h"
#include "platform/storage/preferences.h"
#include "platform/ui/window_control.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace facetkit;

namespace {

// Global because qInstallMessageHandler takes a plain function pointer, which cannot carry a
// reference to the fixture.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

// A preference file of its own, a fake clock and the log, per test.
class WindowBoundsTest : public ::testing::Test {
protected:
    // The directory is checked first because the preference file lives in it. The old message
    // handler is kept so that TearDown can put it back.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        platform::Clock::setInstance(&clock);
        g_log.clear();
        previous = qInstallMessageHandler(captureLog);
    }
    void TearDown() override
    {
        // Reset comes first, while the fake clock and the temporary preferences are still
        // installed. The global clock points at a member of this fixture, so it must be cleared
        // before the fixture is destroyed.
        resetDesktopWindowState();
        qInstallMessageHandler(previous);
        platform::Clock::setInstance(nullptr);
        platform::Preferences::setInstance(nullptr);
    }

    static platform::Preferences &prefs() { return platform::Preferences::instance(); }
    void store(int x, int y, int w, int h)
    {
        prefs().setInt(QStringLiteral("corvane_window_x"), x);
        prefs().setInt(QStringLiteral("corvane_window_y"), y);
        prefs().setInt(QStringLiteral("corvane_window_width"), w);
        prefs().setInt(QStringLiteral("corvane_window_height"), h);
    }
    // Reads the four keys raw, without the checks of storedWindowBounds, so tests can see marker
    // values such as 0 or 1. A missing key reads as -1.
    static QRect storedRect()
    {
        auto get = [](const char *key) { return int(prefs().getInt(QString::fromLatin1(key)).value_or(-1)); };
        return {get("corvane_window_x"), get("corvane_window_y"), get("corvane_window_width"),
                get("corvane_window_height")};
    }

    // Every test gets a new fixture and so a new directory, which is removed with it; no stored
    // bounds leak from one test to the next.
    QTemporaryDir dir;
    platform::FakeClock clock;
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST_F(WindowBoundsTest, DefaultSizeFollowsTheVisibleHeight)
{
    // The height is 780 cut to the available height: 1000 leaves 780, 700 gives 700. An empty {}
    // is Qt's invalid size of -1 by -1, not a zero size.
    struct Case {
        QSize visible, full, expected;
        bool logged;
    } cases[] = {
        {{1920, 1000}, {1920, 1080}, {420, 780}, false},
        {{1366, 700}, {1366, 768}, {420, 700}, false},
        {{800, 500}, {800, 540}, {420, 780}, true}, // no valid range: logged, 780 kept
        {{}, {1280, 720}, {420, 720}, false},       // no visible size: the full one
        {{}, {}, {420, 780}, false},                // no display known
    };
    for (const Case &c : cases) {
        // Cleared for each row, so the count covers that row's call alone.
        g_log.clear();
        EXPECT_EQ(defaultWindowSize(c.visible, c.full), c.expected) << c.visible.height();
        EXPECT_EQ(g_log.size(), c.logged ? 1 : 0) << g_log.join(QLatin1Char('\n')).toStdString();
        if (c.logged) {
            EXPECT_TRUE(g_log.first().startsWith(QStringLiteral("[DesktopWindow] defaultWindowSize failed: ")))
                << g_log.first().toStdString();
        }
    }
}

TEST_F(WindowBoundsTest, StoredBoundsNeedAllFourKeysAndTheMinimumSize)
{
    EXPECT_FALSE(storedWindowBounds(prefs()));
    store(10, 20, 300, 700); // too narrow
    EXPECT_FALSE(storedWindowBounds(prefs()));
    // Exactly the minimum, 360 by 560, is accepted: the limit is inclusive.
    store(10, 20, 360, 560);
    EXPECT_EQ(storedWindowBounds(prefs()), QRect(10, 20, 360, 560));
    // One missing key voids the other three as well; no partial rectangle is returned.
    prefs().remove(QStringLiteral("corvane_window_y"));
    EXPECT_FALSE(storedWindowBounds(prefs()));
}

TEST_F(WindowBoundsTest, KeepsAPositionOnlyWhileTheTitleBarIsOnAScreen)
{
    const QRect primary(0, 0, 1920, 1040);
    const QRect second(1920, 0, 1280, 1024);
    // The visible part of the strip decides: at x = 1880 on a screen 1920 wide 40 px remain, too
    // few, while 1820 leaves 100, enough. The same 100 px count when the frame hangs over the left
    // edge.
    struct Case {
        const char *what;
        QRect frame;
        QList<QRect> screens;
        bool reachable;
    } cases[] = {
        {"on the primary", {100, 50, 800, 900}, {primary}, true},
        {"on a second screen", {2000, 100, 800, 700}, {primary, second}, true},
        {"second screen gone", {2000, 100, 800, 700}, {primary}, false},
        {"title strip above the top edge", {100, -10, 800, 700}, {primary}, false},
        {"40 px of the strip visible", {1880, 100, 800, 700}, {primary}, false},
        {"100 px of the strip visible", {1820, 100, 800, 700}, {primary}, true},
        {"beyond the left edge, 100 px left", {-700, 100, 800, 700}, {primary}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titleBarReachable(c.frame, c.screens), c.reachable) << c.what;

    // Off every screen: the stored size, shrunk to the primary screen, centred.
    EXPECT_EQ(placeStoredBounds({5000, 5000, 800, 700}, {primary}, primary), QRect(560, 170, 800, 700));
    // Each side is cut to the screen on its own, so nothing is left to centre and the origin is 0,
    // 0. The smaller frame above lands at (1920 - 800) / 2 = 560 and (1040 - 700) / 2 = 170.
    EXPECT_EQ(placeStoredBounds({5000, 5000, 2500, 1200}, {primary}, primary), QRect(0, 0, 1920, 1040));
    // Never below the minimum, even on a tiny screen.
    EXPECT_EQ(placeStoredBounds({5000, 5000, 800, 900}, {{0, 0, 300, 400}}, {0, 0, 300, 400}).size(),
              QSize(360, 560));
    // Still reachable, so it comes back unchanged instead of being centred.
    EXPECT_EQ(placeStoredBounds({100, 50, 800, 900}, {primary}, primary), QRect(100, 50, 800, 900));
}

TEST_F(WindowBoundsTest, ReopensWhereItWasAndSavesOnceAfterTheLastMove)
{
    store(100, 50, 800, 900);
    QWidget window;
    platform::ui::WindowControl control(&window);
    initDesktopWindowState(&control);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(control.bounds(), QRect(100, 50, 800, 900));
    EXPECT_EQ(window.minimumSize(), QSize(360, 560));
    clock.advance(std::chrono::milliseconds(1000)); // whatever showing the window scheduled
    // Zeros serve as a marker: any save from here on would overwrite them and show in
    // storedRect().
    store(0, 0, 0, 0);

    // A burst of moves: one save, 500 ms after the last.
    for (int i = 1; i <= 5; ++i) {
        window.move(100 + 10 * i, 50);
        // Delivers queued events before the clock moves, so each move is seen at its own time.
        QCoreApplication::sendPostedEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(storedRect(), QRect(0, 0, 0, 0));
    // The loop already advanced 100 ms after the last move, so this makes 499 and the next step
    // exactly 500. The last move went to x = 100 + 50 = 150.
    clock.advance(std::chrono::milliseconds(399));
    EXPECT_EQ(storedRect(), QRect(0, 0, 0, 0));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(storedRect(), QRect(150, 50, 800, 900));
    EXPECT_EQ(clock.pendingTimers(), 0);

    // A flush 100 ms after a resize writes once, and no timer writes after it.
    window.resize(700, 800);
    QCoreApplication::sendPostedEvents();
    clock.advance(std::chrono::milliseconds(100));
    flushDesktopWindowBounds();
    EXPECT_EQ(storedRect(), QRect(150, 50, 700, 800));
    EXPECT_EQ(clock.pendingTimers(), 0);
    // Another marker: a save left over from the resize would be due within these 1000 ms and
    // replace the ones.
    store(1, 1, 1, 1);
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(storedRect(), QRect(1, 1, 1, 1));
}

TEST_F(WindowBoundsTest, OffScreenOrMissingBoundsOpenCentred)
{
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    // Far off any real screen, but a valid size, so the size is kept and only the position is
    // replaced.
    store(30000, 30000, 400, 560);
    {
        QWidget window;
        platform::ui::WindowControl control(&window);
        initDesktopWindowState(&control);
        // moveCenter applies QRect's own integer rounding; working the corner out by hand could be
        // a pixel off.
        QRect centred(QPoint(), QSize(400, 560));
        centred.moveCenter(primary.center());
        EXPECT_EQ(control.bounds(), centred);
        // Reset while the window and its control still exist, since both go at the end of this
        // block and a second window is opened below.
        resetDesktopWindowState();
    }
    // A width of 300 is under the minimum of 360, so the stored bounds are rejected and the
    // default size applies. It is computed from the real screen, so the test fits any display.
    store(0, 0, 300, 700);
    QWidget window;
    platform::ui::WindowControl control(&window);
    initDesktopWindowState(&control);
    const QSize expected = defaultWindowSize(primary.size(), QGuiApplication::primaryScreen()->size());
    EXPECT_EQ(control.bounds().size(), expected);

    // Without a window nothing happens and a flush does nothing.
    resetDesktopWindowState();
    initDesktopWindowState(nullptr);
    // The flush must leave these values alone, as there is no window whose bounds it could write.
    store(1, 2, 3, 4);
    flushDesktopWindowBounds();
    EXPECT_EQ(storedRect(), QRect(1, 2, 3, 4));
}
