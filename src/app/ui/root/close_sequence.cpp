#include "app/ui/root/close_sequence.h"

#include "app/services/signal_latch.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

namespace corvane {

namespace {

struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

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

template <typename Step>
QCoro::Task<void> guarded(const QString &where, Step step)
{
    try {
        co_await step();
    } catch (...) {
        platform::logFailure(where, std::current_exception());
    }
}

QCoro::Task<void> runSteps(CloseSequence::Steps steps)
{
    const QString tag = QStringLiteral("[main] ");
    auto flushed = guarded(tag + QStringLiteral("flush window bounds on close"), [&steps]() -> QCoro::Task<void> {
        if (steps.flushBounds) {
            auto flush = awaitWithin(steps.flushBounds(), CloseSequence::kFlushAllowance);
            co_await std::move(flush);
        }
    });
    co_await std::move(flushed);
    auto hidden = guarded(tag + QStringLiteral("hide on close"), [&steps]() -> QCoro::Task<void> {
        if (steps.hide)
            steps.hide();
        co_return;
    });
    co_await std::move(hidden);
    auto stopped = guarded(tag + QStringLiteral("local API stop on close"), [&steps]() -> QCoro::Task<void> {
        if (steps.stopLocalApi) {
            auto stop = awaitWithin(steps.stopLocalApi(), CloseSequence::kStopAllowance);
            co_await std::move(stop);
        }
    });
    co_await std::move(stopped);
    auto destroyed = guarded(tag + QStringLiteral("destroy on close"), [&steps]() -> QCoro::Task<void> {
        if (steps.destroy)
            steps.destroy();
        co_return;
    });
    co_await std::move(destroyed);
}

} // namespace

QCoro::Task<void> awaitWithin(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto outcome = std::make_shared<Outcome>();
    auto latch = std::make_shared<SignalLatch>();
    platform::spawn(runInto(std::move(task), outcome, latch), QStringLiteral("[main] timed step"));
    std::unique_ptr<platform::Timer> timer;
    if (!outcome->done)
        timer = platform::Clock::instance().start(limit, [latch] { latch->fire(); });
    co_await latch->wait();
    if (!outcome->done)
        throw platform::StateError(QStringLiteral("timed out after %1 ms").arg(limit.count()));
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

CloseSequence::CloseSequence(Steps steps) : m_steps(std::move(steps)) {}

CloseSequence::~CloseSequence() = default;

void CloseSequence::request()
{
    if (std::exchange(m_closing, true))
        return;
    platform::spawn(runSteps(m_steps), QStringLiteral("[main] close"));
}

} // namespace corvane
