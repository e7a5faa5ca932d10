/*
 * Checks that BackgroundWork counts each task until it ends, whether it succeeds or throws, and
 * that awaitWithin gives either the outcome or nothing when the limit passes first. Real timers
 * drive the tests, so the order of events rests on the gaps between the chosen pauses.
 */
#include "common/background_work.h"
#include "common/errors.h"
#include "common/timed_wait.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace brannox {
namespace {

QCoro::Task<int> after(std::chrono::milliseconds pause, int value, bool fail = false) {
    co_await QCoro::sleepFor(pause);
    if (fail) {
        throw TamselApiException(QStringLiteral("Сервер Brannox недоступен"));
    }
    co_return value;
}

TEST(BackgroundWorkTest, CountsUntilEveryTaskHasEndedEitherWay) {
    BackgroundWork work;
    EXPECT_TRUE(work.idle().isFinished()) << "nothing runs yet";
    work.start(after(10ms, 1));
    work.start(after(30ms, 2, true)); // a failure ends the work just the same
    EXPECT_EQ(work.count(), 2);
    const SharedResult<void> idle = work.idle();
    EXPECT_FALSE(idle.isFinished());
    // 15 ms falls between the two ends at 10 and 30 ms: one task is gone, one still counts, and
    // the idle result taken earlier must stay unfinished until the count is 0.
    QCoro::waitFor(delayFor(15ms));
    EXPECT_EQ(work.count(), 1);
    EXPECT_FALSE(idle.isFinished());
    QCoro::waitFor(idle);
    EXPECT_EQ(work.count(), 0);
}

TEST(BackgroundWorkTest, CountedTaskKeepsItsOutcome) {
    BackgroundWork work;
    auto counted = work.counted(after(5ms, 42));
    EXPECT_EQ(work.count(), 1);
    EXPECT_EQ(QCoro::waitFor(counted), 42);
    EXPECT_EQ(work.count(), 0);
}

// Waiting within a limit, for outcomes with and without a value, before and after they finish.
TEST(AwaitWithinTest, OutcomeOrNothing) {
    Completer<void> finishedVoid;
    finishedVoid.complete();
    EXPECT_TRUE(QCoro::waitFor(awaitWithin(finishedVoid.result(), 50ms)).has_value());

    Completer<void> pendingVoid;
    EXPECT_FALSE(QCoro::waitFor(awaitWithin(pendingVoid.result(), 20ms)).has_value());

    auto late = SharedResult<int>::share(after(10ms, 7));
    EXPECT_EQ(QCoro::waitFor(awaitWithin(late, 1000ms)), std::optional<int>(7));
    auto tooLate = SharedResult<int>::share(after(200ms, 8));
    EXPECT_EQ(QCoro::waitFor(awaitWithin(tooLate, 20ms)), std::nullopt);
    // Passing the limit ends only the waiting and not the task, so its remaining time is waited
    // out here.
    QCoro::waitFor(tooLate);
}

} // namespace
} // namespace brannox
