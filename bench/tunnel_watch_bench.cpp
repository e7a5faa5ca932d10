// The tunnel watch with its real 30-second beat against the default test world: how long a dead
// node goes unnoticed (at the worst moment, just after a beat), how soon a network change is
// checked, how soon the setting reconnects on another node, and what the watch costs while
// connected (requests to the check targets).

#include "home_harness.h"

#include "common/timed_wait.h"
#include "event_wait.h"

#include <QJsonArray>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int checkRequests(const brannox::world::TestWorld& world) {
    int count = 0;
    for (const QJsonValue& entry : world.requestLog()) {
        const QString endpoint = entry[QStringLiteral("endpoint")].toString();
        count += endpoint == QStringLiteral("youtube") || endpoint == QStringLiteral("telegram");
    }
    return count;
}

struct Connected {
    brannox::world::TestWorld world;
    brannox::testing::HomeHarness harness{world};
    brannox::TamselHomeState* home = nullptr;

    explicit Connected(bool autoReconnect) {
        home = &harness.start();
        harness.waitUntilIdle();
        home->_setAutoReconnect(autoReconnect);
        QCoro::waitFor(home->_toggleVpn());
        harness.waitUntilIdle();
    }
    bool lost() const { return home->fields().tunnelHealth.lost(); }
};

void BM_LossNoticedAfterANodeDies(benchmark::State& state) {
    for (auto _ : state) {
        Connected c(false);
        // The worst moment: right after a beat has passed.
        const int before = checkRequests(c.world);
        brannox::testing::waitUntil([&] { return checkRequests(c.world) > before; }, 40s);
        c.world.markNodeDead(QStringLiteral("DE-Reality"));
        const auto start = Clock::now();
        brannox::testing::waitUntil([&] { return c.lost(); }, 60s);
        state.counters["noticed_s"] = msSince(start) / 1000.0;
    }
}
BENCHMARK(BM_LossNoticedAfterANodeDies)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_LossNoticedAfterANetworkChange(benchmark::State& state) {
    for (auto _ : state) {
        Connected c(false);
        c.world.markNodeDead(QStringLiteral("DE-Reality"));
        const auto start = Clock::now();
        c.home->onNetworkChanged();
        brannox::testing::waitUntil([&] { return c.lost(); }, 30s);
        state.counters["noticed_s"] = msSince(start) / 1000.0;
    }
}
BENCHMARK(BM_LossNoticedAfterANetworkChange)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ReconnectedOnAnotherNode(benchmark::State& state) {
    for (auto _ : state) {
        Connected c(true);
        c.world.markNodeDead(QStringLiteral("DE-Reality"));
        c.home->onNetworkChanged();
        brannox::testing::waitUntil([&] { return c.lost() || c.home->fields().connecting; }, 30s);
        const auto start = Clock::now();
        brannox::testing::waitUntil(
            [&] {
                return c.home->fields().connected &&
                       c.home->fields().lastSuccessfulNodeTag != QStringLiteral("DE-Reality");
            },
            60s);
        state.counters["reconnected_s"] = msSince(start) / 1000.0;
    }
}
BENCHMARK(BM_ReconnectedOnAnotherNode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_WatchCostWhileConnected(benchmark::State& state) {
    for (auto _ : state) {
        Connected c(false);
        c.harness.waitUntilIdle();
        const int before = checkRequests(c.world);
        QCoro::waitFor(brannox::delayFor(90s));
        state.counters["requests_per_min"] = (checkRequests(c.world) - before) / 1.5;
    }
}
BENCHMARK(BM_WatchCostWhileConnected)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
