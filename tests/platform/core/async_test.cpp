// The asynchronous building blocks: serial queue, spawn, worker, clocks.
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/serial_queue.h"
#include "platform/core/spawn.h"
#include "platform/core/worker.h"
#include "test_support.h"

#include <QThread>
#include <stdexcept>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// Operations that suspend for different times still run one at a time, in
// call order; a failing one fails only its own caller.
TEST(SerialQueue, RunsInCallOrderAndIsolatesErrors)
{
    SerialQueue queue;
    QStringList events;
    int running = 0, maxRunning = 0;
    // The name, delay and flag are captured by value because the operation outlives this call to
    // op. The queue, the event list and the counters are captured by reference, so they must live
    // until all three tasks have finished.
    auto op = [&](QString name, int delayMs, bool fail) {
        return queue.run([&, name, delayMs, fail]() -> QCoro::Task<QString> {
            ++running;
            // Counted before the first suspension and taken back after it, so two overlapping
            // operations would push maxRunning to 2.
            maxRunning = std::max(maxRunning, running);
            events << name + QStringLiteral(":start");
            co_await SystemClock().sleep(std::chrono::milliseconds(delayMs));
            events << name + QStringLiteral(":end");
            --running;
            // Thrown after the end is logged and the counter lowered, so the failing operation
            // leaves the same trace as the others.
            if (fail)
                throw StateError(name + QStringLiteral(" failed"));
            co_return name;
        });
    };
    // All three are queued before any is waited for. Run side by side, b with its 1 ms sleep would
    // end before a with its 30 ms, and the order of events would show it.
    auto a = op(QStringLiteral("a"), 30, false);
    auto b = op(QStringLiteral("b"), 1, true);
    auto c = op(QStringLiteral("c"), 10, false);

    EXPECT_EQ(runSync(std::move(a)), QStringLiteral("a"));
    EXPECT_THROW(runSync(std::move(b)), StateError);
    EXPECT_EQ(runSync(std::move(c)), QStringLiteral("c"));
    EXPECT_EQ(maxRunning, 1);
    // c starting after b:end shows that the failure did not block the queue.
    EXPECT_EQ(events, (QStringList{"a:start", "a:end", "b:start", "b:end", "c:start", "c:end"}));
}

// A read-modify-write through the queue loses no update however the awaits
// interleave.
TEST(SerialQueue, NoLostUpdates)
{
    SerialQueue queue;
    int stored = 0;
    std::vector<QCoro::Task<void>> tasks;
    // Delays cycle through 0, 1 and 2 ms, so without the queue later operations could overtake
    // earlier ones.
    for (int i = 0; i < 50; ++i) {
        tasks.push_back(queue.run([&, i]() -> QCoro::Task<void> {
            // The value is read before the suspension and written back after it. If two operations
            // overlapped here, both could read 7 and both store 8, and the final count would fall
            // short of 50.
            const int read = stored;
            co_await SystemClock().sleep(std::chrono::milliseconds(i % 3));
            stored = read + 1;
        }));
    }
    for (auto &t : tasks)
        runSync(std::move(t));
    EXPECT_EQ(stored, 50);
}

// The sleep makes the exception come after a suspension, when no caller up the stack could catch
// it. The pointer must stay valid until the task has thrown.
QCoro::Task<void> failingTask(bool *reached)
{
    co_await SystemClock().sleep(std::chrono::milliseconds(1));
    *reached = true;
    throw FormatException(QStringLiteral("bad thing"));
}

// Qt takes a plain function as message handler, which cannot capture, so the text passes through a
// global.
QString g_lastLog;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_lastLog = message;
}

TEST(Spawn, CatchesAndLogsWhatTheTaskThrows)
{
    bool reached = false;
    g_lastLog.clear();
    // Installed before the task starts so its message cannot be missed, and put back only after
    // the wait, because the failure is logged later than spawn returns.
    auto previous = qInstallMessageHandler(captureLog);
    spawn(failingTask(&reached), QStringLiteral("[Test] failing work"));
    EXPECT_TRUE(waitUntil([&] { return !g_lastLog.isEmpty(); }));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(reached);
    // The logged line is the label given to spawn, then " failed: " and the exception's own text.
    EXPECT_EQ(g_lastLog, QStringLiteral("[Test] failing work failed: bad thing"));
}

TEST(Describe, GivesTheTextOfEveryKindOfFailure)
{
    // Throws for real and passes on what was caught. std::current_exception() has to be called
    // inside the handler, as outside it there is no exception to return.
    auto of = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return describe(std::current_exception());
        }
        return QString();
    };
    EXPECT_EQ(of([] { throw FormatException(QStringLiteral("bad")); }), QStringLiteral("bad"));
    EXPECT_EQ(of([] { throw PlatformException(QStringLiteral("code"), QStringLiteral("denied")); }),
              QStringLiteral("denied"));
    // The path follows the message in brackets.
    EXPECT_EQ(of([] { throw FileSystemException(QStringLiteral("Cannot write"), QStringLiteral("/x")); }),
              QStringLiteral("Cannot write (/x)"));
    EXPECT_EQ(of([] { throw std::runtime_error("plain"); }), QStringLiteral("plain"));
    // An int carries no message, so a fixed text stands in for one.
    EXPECT_EQ(of([] { throw 7; }), QStringLiteral("unknown error"));
    // A null pointer holds nothing to rethrow and needs an answer of its own.
    EXPECT_EQ(describe(nullptr), QStringLiteral("no error"));
}

TEST(RunInWorker, RunsOffTheLoopAndCarriesResultsAndErrors)
{
    QThread *loopThread = QThread::currentThread();
    // The comparison runs inside the worker, and its result travels back through the task.
    auto result = runSync(runInWorker([loopThread] { return QThread::currentThread() != loopThread; }));
    EXPECT_TRUE(result);

    // The exception must reach the caller with its own type, not as some general error.
    EXPECT_THROW(runSync(runInWorker([]() -> int { throw RangeError(QStringLiteral("out")); })), RangeError);
    try {
        runSync(runInWorker([] { throw ArgumentError(QStringLiteral("exact text")); }));
        FAIL() << "no exception";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("exact text"));
    }
}

TEST(FakeClock, FiresTimersInDueOrderWithTheirTimes)
{
    // Starting at 1000, the timers are due at 1300 (late), 1100 (early and second) and 1050
    // (cancelled).
    FakeClock clock(1000);
    QList<std::pair<QString, qint64>> fired;
    auto late = clock.start(std::chrono::milliseconds(300), [&] { fired.append({QStringLiteral("late"), clock.nowMs()}); });
    auto early = clock.start(std::chrono::milliseconds(100), [&] { fired.append({QStringLiteral("early"), clock.nowMs()}); });
    auto sameTime = clock.start(std::chrono::milliseconds(100), [&] { fired.append({QStringLiteral("second"), clock.nowMs()}); });
    auto cancelled = clock.start(std::chrono::milliseconds(50), [&] { fired.append({QStringLiteral("cancelled"), 0}); });
    cancelled->cancel();
    EXPECT_FALSE(cancelled->isActive());

    // Now 1099: past the cancelled timer's time and one short of the next two.
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(fired.isEmpty());
    // Moves to 1249 in one step. Each callback still sees 1100, its own due time, and timers due
    // together fire in the order they were started.
    clock.advance(std::chrono::milliseconds(150));
    ASSERT_EQ(fired.size(), 2);
    EXPECT_EQ(fired[0], std::make_pair(QStringLiteral("early"), qint64(1100)));
    EXPECT_EQ(fired[1], std::make_pair(QStringLiteral("second"), qint64(1100)));
    EXPECT_EQ(clock.nowMs(), 1249);
    late.reset(); // destroying a timer stops it
    // Reaches 2249, well past the 1300 at which the late timer would have fired.
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(fired.size(), 2);
}

// The coroutine keeps only a reference and a pointer, so the clock and the flag must outlive it.
QCoro::Task<void> sleepThenMark(Clock &clock, Clock::Duration delay, bool *flag)
{
    co_await clock.sleep(delay);
    *flag = true;
}

TEST(FakeClock, RepeatingTimersAndSleep)
{
    FakeClock clock;
    int ticks = 0;
    auto tick = clock.start(std::chrono::milliseconds(100), [&] { ++ticks; }, true);
    // One step of 350 ms covers the ticks at 100, 200 and 300, so a repeating timer catches up
    // instead of firing once.
    clock.advance(std::chrono::milliseconds(350));
    EXPECT_EQ(ticks, 3);
    tick->cancel();
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(ticks, 3);

    bool woke = false;
    // A free coroutine: a lambda's captures would die with the temporary.
    auto sleeper = sleepThenMark(clock, std::chrono::seconds(5), &woke);
    // One millisecond short of the five seconds.
    clock.advance(std::chrono::milliseconds(4999));
    // Gives a wrongly scheduled wake-up the chance to run, so that the check below means
    // something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(woke);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(waitUntil([&] { return woke; }));
}

TEST(Clock, InstanceCanBeReplacedAndRestored)
{
    FakeClock fake(42);
    // The instance is shared by the whole process and the fake lives on this stack, so it must be
    // replaced again before the test ends.
    Clock::setInstance(&fake);
    EXPECT_EQ(Clock::instance().nowMs(), 42);
    // Null brings back the real clock, whose reading is far above the fake's 42.
    Clock::setInstance(nullptr);
    EXPECT_GT(Clock::instance().nowMs(), 1'600'000'000'000LL);
}

} // namespace
