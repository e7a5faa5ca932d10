/*
 * Checks that overlapping run() calls of AsyncSingleFlight share one operation and its outcome,
 * that a SharedResult can be awaited again after its end, and that a detached task needs no owner.
 * The coroutines report through pointers to the tests' local variables, so each test has to wait
 * for them before it returns. QCoro::waitFor runs an event loop, which is what lets the sleepFor
 * timers fire.
 */
#include "common/async_single_flight.h"
#include "common/detached.h"
#include "common/errors.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace brannox {
namespace {

// Fails or succeeds after a short wait, counting how often it was started.
QCoro::Task<QString> slowOperation(int* starts, bool fail, QString value) {
    // A QCoro task runs at once up to its first wait, so the start is counted during the call,
    // before anyone awaits it.
    ++*starts;
    co_await QCoro::sleepFor(20ms);
    if (fail) {
        throw TamselApiException(QStringLiteral("Сервер Brannox недоступен"));
    }
    co_return value;
}

// Turns either outcome into a string, so success and failure can be compared in the same way.
QCoro::Task<QString> awaitText(SharedResult<QString> result) {
    try {
        co_return co_await result;
    } catch (const std::exception& e) {
        co_return QStringLiteral("error: ") + errorText(e);
    }
}

QCoro::Task<void> awaitBoth(SharedResult<QString> a, SharedResult<QString> b, QString* textA,
                            QString* textB) {
    // Both waits begin before the first is awaited, so two callers are pending when the operation
    // ends. Awaiting in turn would let the second arrive only afterwards.
    auto first = awaitText(a);
    auto second = awaitText(b);
    *textA = co_await first;
    *textB = co_await second;
}

TEST(AsyncSingleFlightTest, ConcurrentCallersShareOneRunAndItsResult) {
    AsyncSingleFlight<QString> flight;
    int starts = 0;
    auto a = flight.run([&] { return slowOperation(&starts, false, QStringLiteral("token-1")); });
    // This lambda must not be called while the first run is in flight: starts stays 1 and
    // "token-2" never appears.
    auto b = flight.run([&] { return slowOperation(&starts, false, QStringLiteral("token-2")); });
    EXPECT_TRUE(a.refersToSameOperation(b));
    QString textA, textB;
    QCoro::waitFor(awaitBoth(a, b, &textA, &textB));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(textA, QStringLiteral("token-1"));
    EXPECT_EQ(textB, QStringLiteral("token-1"));
    EXPECT_FALSE(flight.isRunning());
}

TEST(AsyncSingleFlightTest, FailureReachesEveryCallerAndTheNextRunStartsAfresh) {
    AsyncSingleFlight<QString> flight;
    int starts = 0;
    auto a = flight.run([&] { return slowOperation(&starts, true, {}); });
    auto b = flight.run([&] { return slowOperation(&starts, true, {}); });
    QString textA, textB;
    QCoro::waitFor(awaitBoth(a, b, &textA, &textB));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(textA, QStringLiteral("error: Сервер Brannox недоступен"));
    EXPECT_EQ(textB, textA);

    // The failure is not remembered: this call runs its own operation and brings starts to 2.
    auto c = flight.run([&] { return slowOperation(&starts, false, QStringLiteral("again")); });
    EXPECT_FALSE(c.refersToSameOperation(a));
    EXPECT_EQ(QCoro::waitFor(awaitText(c)), QStringLiteral("again"));
    EXPECT_EQ(starts, 2);
}

// A caller that reacts to the outcome by calling run() again must start a new operation, not be
// handed the one that just finished.
QCoro::Task<int> retryOnFailure(AsyncSingleFlight<QString>* flight, int* starts) {
    bool failed = false;
    try {
        co_await flight->run([=] { return slowOperation(starts, true, {}); });
    } catch (const TamselApiException&) {
        failed = true;
    }
    // The retry sits outside the handler because C++ does not allow co_await inside a catch block.
    if (failed) {
        co_await flight->run([=] { return slowOperation(starts, false, QStringLiteral("ok")); });
    }
    co_return *starts;
}

TEST(AsyncSingleFlightTest, RunFromInsideTheOutcomeStartsAFreshOperation) {
    AsyncSingleFlight<QString> flight;
    int starts = 0;
    // One failing start plus the retry makes 2. Were the retry handed the finished failure, it
    // would throw again.
    EXPECT_EQ(QCoro::waitFor(retryOnFailure(&flight, &starts)), 2);
}

QCoro::Task<QString> immediate() {
    co_return QStringLiteral("now");
}

TEST(AsyncSingleFlightTest, OperationFinishingWithoutWaitingIsNotKeptInFlight) {
    AsyncSingleFlight<QString> flight;
    // This task never suspends, so it is already over when run() gets it back and must not be
    // recorded as running.
    auto a = flight.run([] { return immediate(); });
    EXPECT_TRUE(a.isFinished());
    EXPECT_FALSE(flight.isRunning());
    EXPECT_EQ(QCoro::waitFor(awaitText(a)), QStringLiteral("now"));
}

TEST(SharedResultTest, AwaitingAfterTheEndStillGivesTheResult) {
    int starts = 0;
    auto shared = SharedResult<QString>::share(slowOperation(&starts, false, QStringLiteral("v")));
    EXPECT_EQ(QCoro::waitFor(awaitText(shared)), QStringLiteral("v"));
    EXPECT_TRUE(shared.isFinished());
    EXPECT_EQ(QCoro::waitFor(awaitText(shared)), QStringLiteral("v"));
}

QCoro::Task<void> setAfterWait(bool* done) {
    co_await QCoro::sleepFor(10ms);
    *done = true;
}

QCoro::Task<void> failAfterWait() {
    co_await QCoro::sleepFor(5ms);
    throw std::runtime_error("stray failure");
}

TEST(DetachedTest, StartedTaskRunsToTheEndWithoutAnOwner) {
    bool done = false;
    startDetached(setAfterWait(&done));
    startDetached(failAfterWait()); // logged, not thrown anywhere
    // Longer than the 10 ms and 5 ms waits, so both tasks are over before the local done goes out
    // of scope.
    QCoro::waitFor(QCoro::sleepFor(50ms));
    EXPECT_TRUE(done);
}

} // namespace
} // namespace brannox
