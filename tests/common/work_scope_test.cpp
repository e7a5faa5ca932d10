#include "common/errors.h"
#include "common/timed_wait.h"
#include "common/work_scope.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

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

TEST(WorkScopeTest, CountsUntilEveryTaskHasEndedEitherWay) {
    WorkScope work;
    EXPECT_TRUE(work.idle().isFinished()) << "nothing runs yet";
    work.start(after(10ms, 1));
    work.start(after(30ms, 2, true)); // a failure ends the work just the same
    EXPECT_EQ(work.count(), 2);
    const SharedResult<void> idle = work.idle();
    EXPECT_FALSE(idle.isFinished());
    QCoro::waitFor(delayFor(15ms));
    EXPECT_EQ(work.count(), 1);
    EXPECT_FALSE(idle.isFinished());
    QCoro::waitFor(idle);
    EXPECT_EQ(work.count(), 0);
}

TEST(WorkScopeTest, CountedTaskKeepsItsOutcome) {
    WorkScope work;
    auto counted = work.counted(after(5ms, 42));
    EXPECT_EQ(work.count(), 1);
    EXPECT_EQ(QCoro::waitFor(counted), 42);
    EXPECT_EQ(work.count(), 0);
}

// Closing cancels: work that waited finds its owner gone, whether the owner closed its scope (the
// controller's release) or was destroyed with it (a window object); the work itself runs to its
// end and is still counted.
TEST(WorkScopeTest, WorkThatWaitedFindsNoOwnerOnceTheScopeIsClosedOrGone) {
    struct Owner {
        int reached = 0;
        WorkScope work;

        QCoro::Task<void> touchAfter(std::chrono::milliseconds pause) {
            const ScopeRef<Owner> self = work.ref(this);
            co_await QCoro::sleepFor(pause);
            if (self) {
                ++self->reached;
            }
        }
    };
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        auto owner = std::make_unique<Owner>();
        const ScopeRef<Owner> outside = owner->work.ref(owner.get());
        owner->work.start(owner->touchAfter(1ms));
        QCoro::waitFor(owner->work.idle());
        EXPECT_EQ(owner->reached, 1) << "an open scope lets its work through";

        auto late = owner->work.counted(owner->touchAfter(10ms));
        EXPECT_TRUE(outside);
        if (destroy) {
            owner.reset();
        } else {
            owner->work.close();
            EXPECT_FALSE(owner->work.isOpen());
            EXPECT_EQ(owner->work.count(), 1) << "a closed scope still counts what runs";
        }
        EXPECT_FALSE(outside);
        QCoro::waitFor(late);
        if (!destroy) {
            EXPECT_EQ(owner->reached, 1) << "nothing after the close reached the owner";
            EXPECT_EQ(owner->work.count(), 0);
        }
    }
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
    QCoro::waitFor(tooLate);
}

} // namespace
} // namespace brannox
