// The stop decision: ask the child to stop, give it its grace time, and only then force it.
#include "common/shared_result.h"
#include "common/timed_wait.h"
#include "platform/child_stop.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace brannox {
namespace {

// A child that reacts to each step as the row says, and notes when each step came.
class FakeChild : public ChildStopPort {
public:
    // The defaults describe a running child that takes the request but ignores it, and that ends
    // with the tree kill.
    struct Behaviour {
        bool alreadyGone = false;
        bool requestDelivered = true;
        std::optional<std::chrono::milliseconds> exitsAfterRequest; // none: ignores it
        bool exitsOnTreeKill = true;
    };
    struct Step {
        const char* name;
        qint64 atMs;
    };

    explicit FakeChild(Behaviour behaviour) : m_behaviour(behaviour) {
        // Step times count from construction, so stopChild has to be called right after the fake
        // is made.
        m_clock.start();
        // Completed before anything waits on it, so hasExited() is true from the start.
        if (behaviour.alreadyGone) {
            m_exit.complete(0);
        }
    }

    bool hasExited() const override { return m_exit.isCompleted(); }
    bool requestStop() override {
        note("request");
        if (m_behaviour.requestDelivered && m_behaviour.exitsAfterRequest) {
            // The timer captures a copy of the completer instead of this, because it may fire
            // after the fake is gone: in the 3000 ms row the tree kill ends the test run of that
            // fake first.
            Completer<int> exit = m_exit;
            QTimer::singleShot(*m_behaviour.exitsAfterRequest,
                               [exit]() mutable { exit.complete(0); });
        }
        // False tells the caller that waiting is pointless, since the child never heard the
        // request.
        return m_behaviour.requestDelivered;
    }
    QCoro::Task<bool> waitForExit(std::chrono::milliseconds limit) override {
        // An empty optional means that the limit passed first, so true stands for an exit within
        // the limit.
        co_return (co_await awaitWithin(m_exit.result(), limit)).has_value();
    }
    QCoro::Task<void> killTree() override {
        note("taskkill");
        // The exit is complete before the task returns. With exitsOnTreeKill false it stays open,
        // and only kill() can still end the fake.
        if (m_behaviour.exitsOnTreeKill) {
            m_exit.complete(-9);
        }
        co_return;
    }
    void kill() override {
        note("kill");
        // Does not look at the behaviour, so the last step works in whichever row reaches it.
        m_exit.complete(-9);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Step& step : m_steps) {
            // Turned into std::string so that the lists compare by text; const char* would compare
            // addresses.
            result.emplace_back(step.name);
        }
        return result;
    }
    const std::vector<Step>& steps() const { return m_steps; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    void note(const char* name) { m_steps.push_back({name, m_clock.elapsed()}); }

    Behaviour m_behaviour;
    Completer<int> m_exit;
    QElapsedTimer m_clock;
    std::vector<Step> m_steps;
};

struct StopRow {
    const char* name;
    FakeChild::Behaviour behaviour;
    std::vector<std::string> steps;
    bool forcedAfterGrace; // the first forced step waited for the whole grace time
};

// Takes all four values without defaults, so a row cannot leave one out unnoticed.
FakeChild::Behaviour behaviour(bool alreadyGone, bool requestDelivered,
                               std::optional<std::chrono::milliseconds> exitsAfterRequest,
                               bool exitsOnTreeKill) {
    FakeChild::Behaviour result;
    result.alreadyGone = alreadyGone;
    result.requestDelivered = requestDelivered;
    result.exitsAfterRequest = exitsAfterRequest;
    result.exitsOnTreeKill = exitsOnTreeKill;
    return result;
}

// Behaviour: already gone, request delivered, exits this long after the request, exits on the
// tree kill.
const StopRow stopRows[] = {
    {"already gone: nothing is asked", behaviour(true, true, std::nullopt, true), {}, false},
    {"asked nicely, it exits: no force", behaviour(false, true, 100ms, true), {"request"}, false},
    {"keeps running past the grace time: the process tree is killed",
     behaviour(false, true, 3000ms, true),
     {"request", "taskkill"},
     true},
    {"survives the tree kill too: the last resort",
     behaviour(false, true, std::nullopt, false),
     {"request", "taskkill", "kill"},
     true},
    {"the request cannot be delivered: forced at once without waiting",
     behaviour(false, false, std::nullopt, true),
     {"request", "taskkill"},
     false},
};

TEST(ChildStopTest, AsksNicelyFirstThenForces) {
    for (const StopRow& row : stopRows) {
        SCOPED_TRACE(row.name);
        // A new fake for each row gives it its own clock, steps and exit. The test keeps a share
        // of it to read the steps after stopChild is done.
        auto child = std::make_shared<FakeChild>(row.behaviour);
        QCoro::waitFor(stopChild(child));
        EXPECT_EQ(child->names(), row.steps);
        // Whatever the route, the child must be gone once stopChild completes.
        EXPECT_TRUE(child->hasExited());
        // Finds the first step other than the request; end() means that no force was used.
        const auto forced = std::find_if(
            child->steps().begin(), child->steps().end(),
            [](const FakeChild::Step& step) { return step.name != std::string("request"); });
        if (row.forcedAfterGrace) {
            ASSERT_NE(forced, child->steps().end());
            // This needs a grace time shorter than 3000 ms, or the child in that row would exit by
            // itself before being forced.
            EXPECT_GE(forced->atMs, childStopGrace.count());
        } else if (forced != child->steps().end()) {
            EXPECT_LT(forced->atMs, childStopGrace.count()) << "no grace for a child never asked";
        }
        if (row.steps == std::vector<std::string>{"request"}) {
            // The child exits 100 ms after the request, so a total below the grace time shows that
            // the wait was cut short and not sat out.
            EXPECT_LT(child->elapsedMs(), childStopGrace.count()) << "its exit ends the wait";
        }
    }
}

} // namespace
} // namespace brannox
