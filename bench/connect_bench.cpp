// Press -> "VPN подключён" through the controller against the default test world: wall time, the
// event-loop thread's own CPU time, and where the wall time goes (from the stage timings).

#include "home_harness.h"
#include "thread_cpu.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

using brannox::bench::threadCpuMs;

// The stage a mark opens, grouped by what it waits on.
const std::map<QString, const char*> stageGroups = {
    {QStringLiteral("нажали Подключить"), "api_ms"},
    {QStringLiteral("получение VPN-конфигурации"), "subscription_ms"},
    {QStringLiteral("VPN-конфигурация получена"), "order_ms"},
    {QStringLiteral("быстрая проверка доступности серверов"), "probe_ms"},
    {QStringLiteral("доступные серверы упорядочены"), "order_ms"},
    {QStringLiteral("подготовка VPN-компонентов"), "tool_runs_ms"},
    {QStringLiteral("проверка прав VPN"), "tool_runs_ms"},
    {QStringLiteral("проверка запущенных подключений"), "tool_runs_ms"},
    {QStringLiteral("очистка старого подключения"), "tool_runs_ms"},
    {QStringLiteral("запись конфигурации"), "tool_runs_ms"},
    {QStringLiteral("проверка конфигурации"), "singbox_check_ms"},
    {QStringLiteral("запуск подключения"), "singbox_run_ms"},
    {QStringLiteral("ожидание сетевого интерфейса"), "readiness_ms"},
    {QStringLiteral("TUN, маршруты и DNS готовы к проверке"), "traffic_check_ms"},
    {QStringLiteral("Reality handshake и первый HTTPS-трафик"), "traffic_check_ms"},
};

void BM_PressToConnected(benchmark::State& state) {
    brannox::world::TestWorld world;
    brannox::testing::HomeHarness harness(world);
    brannox::TamselHomeState& home = harness.start();
    harness.waitUntilIdle();
    double wallMs = 0;
    double cpuMs = 0;
    std::map<std::string, double> groups;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = threadCpuMs();
        QCoro::waitFor(home._toggleVpn());
        cpuMs += threadCpuMs() - cpu;
        wallMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!home.fields().connected) {
            state.SkipWithError("not connected");
            break;
        }
        const auto& entries = home.fields().connectionTimings.entries();
        for (qsizetype i = 1; i < entries.size(); ++i) {
            const auto group = stageGroups.find(entries[i - 1].stage);
            groups[group == stageGroups.end() ? "other_ms" : group->second] +=
                static_cast<double>(
                    std::chrono::duration_cast<std::chrono::microseconds>(entries[i].sincePrevious)
                        .count()) /
                1000.0;
        }
        state.PauseTiming();
        harness.waitUntilIdle(); // the post-connect check, not part of the press
        QCoro::waitFor(home._toggleVpn());
        harness.waitUntilIdle();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = wallMs / n;
    state.counters["client_own_ms"] = cpuMs / n;
    for (const auto& [name, total] : groups) {
        state.counters[name] = total / n;
    }
}
BENCHMARK(BM_PressToConnected)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
