// The window's close sequence on a fake clock.
#include "app/services/signal_latch.h"
#include "app/services/vault_test_support.h"
#include "app/ui/root/close_sequence.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// Runs CloseSequence with four recording steps and checks which ran, in what order. Each step
// appends its name to a shared list, so one list comparison shows order, repeats and omissions.
// Individual tests swap in a step that hangs or throws before handing the set to the sequence.
// Time comes from a fake clock installed around each test, so the stop timeout passes only when a
// test advances it.
class CloseSequenceTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Clock::setInstance(&clock); }
    // Uninstalls the clock while the member still exists, so the global pointer never outlives the
    // fixture.
    void TearDown() override { platform::Clock::setInstance(nullptr); }

    CloseSequence::Steps recordingSteps()
    {
        return {
            .flushBounds = [this]() -> QCoro::Task<void> {
                steps << QStringLiteral("flush");
                co_return;
            },
            .hide = [this] { steps << QStringLiteral("hide"); },
            .stopLocalApi = [this]() -> QCoro::Task<void> {
                steps << QStringLiteral("stop");
                co_return;
            },
            .destroy = [this] { steps << QStringLiteral("destroy"); },
        };
    }

    platform::FakeClock clock{1'000'000};
    QStringList steps;
};

TEST_F(CloseSequenceTest, TwoRequestsRunTheSequenceOnce)
{
    CloseSequence sequence(recordingSteps());
    sequence.request();
    sequence.request();
    ASSERT_TRUE(waitUntil([&] { return steps.contains(QStringLiteral("destroy")); }));
    // A request after destroy must add nothing either; pumping events gives a wrongly started
    // second run the chance to record its steps.
    sequence.request();
    testing_support::pumpEvents(20);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("flush"), QStringLiteral("hide"), QStringLiteral("stop"),
                                  QStringLiteral("destroy")}));
}

TEST_F(CloseSequenceTest, AStopThatNeverEndsStillDestroysAt400Ms)
{
    auto never = std::make_shared<SignalLatch>();
    CloseSequence::Steps s = recordingSteps();
    s.stopLocalApi = [this, never]() -> QCoro::Task<void> {
        steps << QStringLiteral("stop");
        co_await never->wait();
    };
    vault_test::LogCapture log;
    CloseSequence sequence(std::move(s));
    sequence.request();
    // Time may move only once stop has begun, so that the full 400 ms count against it.
    ASSERT_TRUE(waitUntil([&] { return steps.contains(QStringLiteral("stop")); }));
    clock.advance(399ms);
    testing_support::pumpEvents(20);
    EXPECT_FALSE(steps.contains(QStringLiteral("destroy")));
    // 399 ms left destroy unrun; this last one reaches exactly 400.
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return steps.contains(QStringLiteral("destroy")); }));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[main] local API stop on close failed: timed out after 400 ms")))
        << log.text().toStdString();
    never->fire();
}

TEST_F(CloseSequenceTest, AFailingStepIsLoggedAndTheNextRuns)
{
    CloseSequence::Steps s = recordingSteps();
    s.flushBounds = []() -> QCoro::Task<void> {
        throw platform::StateError(QStringLiteral("no bounds"));
        // Unreachable, but the keyword makes the lambda a coroutine, so the exception surfaces
        // when the task is awaited rather than at the call.
        co_return;
    };
    s.hide = [] { throw platform::StateError(QStringLiteral("no window")); };
    vault_test::LogCapture log;
    CloseSequence sequence(std::move(s));
    sequence.request();
    ASSERT_TRUE(waitUntil([&] { return steps.contains(QStringLiteral("destroy")); }));
    // The throwing replacements record nothing, so only the two untouched steps appear.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("stop"), QStringLiteral("destroy")}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[main] flush window bounds on close failed: no bounds")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[main] hide on close failed: no window")));
}

} // namespace
