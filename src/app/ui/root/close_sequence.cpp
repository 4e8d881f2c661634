/*
 * Closes the window in a fixed order: flush its bounds, hide it, stop the local API, destroy it.
 * Steps with a limit go through awaitWithin, where the task and a timer race to fire one shared
 * latch. A step that fails or runs late is logged and the next one still runs.
 */
#include "app/ui/root/close_sequence.h"

#include "app/services/signal_latch.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <optional>
#include <vector>

namespace corvane {

namespace {

struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

// Shares ownership of the outcome and latch, so a task that ends after its limit still writes to
// live memory. The outcome is filled in before the latch fires, because the waiter reads it on
// waking.
QCoro::Task<void> runInto(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome, std::shared_ptr<SignalLatch> latch)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    latch->fire();
}

// Lets a plain function stand as a step; an empty one does nothing.
QCoro::Task<void> runNow(std::function<void()> step)
{
    if (step)
        step();
    co_return;
}

struct TimedStep {
    QString where;
    std::function<QCoro::Task<void>()> run;
    // Without a value the step is awaited for as long as it takes.
    std::optional<std::chrono::milliseconds> limit;
};

// Built outside the coroutine: g++ 12 mishandles braced temporaries that
// stand in a coroutine's body.
std::vector<TimedStep> timedSteps(const CloseSequence::Steps &steps)
{
    return {
        {QStringLiteral("flush window bounds on close"), steps.flushBounds, CloseSequence::kFlushAllowance},
        {QStringLiteral("hide on close"), [hide = steps.hide] { return runNow(hide); }, std::nullopt},
        {QStringLiteral("local API stop on close"), steps.stopLocalApi, CloseSequence::kStopAllowance},
        {QStringLiteral("destroy on close"), [destroy = steps.destroy] { return runNow(destroy); }, std::nullopt},
    };
}

QCoro::Task<void> runSteps(CloseSequence::Steps steps)
{
    const std::vector<TimedStep> sequence = timedSteps(steps);
    // Each step is guarded: the window goes even when one of them fails.
    for (const TimedStep &step : sequence) {
        if (!step.run)
            continue;
        try {
            auto running = step.limit ? awaitWithin(step.run(), *step.limit) : step.run();
            co_await std::move(running);
        } catch (...) {
            platform::logFailure(QStringLiteral("[main] ") + step.where, std::current_exception());
        }
    }
}

} // namespace

// Rethrows the task's own error, or throws StateError at the limit. A late task is not cancelled:
// it runs on, and its result is ignored.
QCoro::Task<void> awaitWithin(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto outcome = std::make_shared<Outcome>();
    auto latch = std::make_shared<SignalLatch>();
    platform::spawn(runInto(std::move(task), outcome, latch), QStringLiteral("[main] timed step"));
    std::unique_ptr<platform::Timer> timer;
    if (!outcome->done)
        timer = platform::Clock::instance().start(limit, [latch] { latch->fire(); });
    co_await latch->wait();
    // Not done here means the timer fired the latch.
    if (!outcome->done)
        throw platform::StateError(QStringLiteral("timed out after %1 ms").arg(limit.count()));
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

CloseSequence::CloseSequence(Steps steps) : m_steps(std::move(steps)) {}

CloseSequence::~CloseSequence() = default;

void CloseSequence::request()
{
    // Tests and sets the flag in one go, so repeated requests start the sequence once.
    if (std::exchange(m_closing, true))
        return;
    platform::spawn(runSteps(m_steps), QStringLiteral("[main] close"));
}

} // namespace corvane
