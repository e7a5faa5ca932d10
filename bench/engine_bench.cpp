// initialize and one clean start -> ready of the engine against the test world, with the
// stand-ins answering at once. Reported per operation: wall time, the event-loop thread's own CPU
// time (the engine's work, spawning included) and the rest, which is time spent waiting on child
// processes.

#include "engine/tamsel_vpn_engine.h"
#include "thread_cpu.h"

#include "test_world.h"

#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

using brannox::bench::threadCpuMs;

const QString config = QStringLiteral(R"({
  "log": {"level": "info"},
  "inbounds": [{"type": "tun", "tag": "tun-in", "interface_name": "Brannox-TUN",
                "address": ["172.27.255.1/30"], "auto_route": true, "stack": "gvisor"}],
  "outbounds": [{"type": "vless", "tag": "DE-Reality", "server": "127.0.0.1", "server_port": 443,
                 "uuid": "bf000d23-0752-40b4-affe-68f7707a9661"},
                {"type": "direct", "tag": "direct"}],
  "route": {"final": "DE-Reality"}
})");

struct Setup {
    brannox::world::TestWorld world{brannox::world::TestWorld::Options{false}};
    QTemporaryDir appDir;
    QTemporaryDir userDir;
    brannox::EngineSettings settings;

    Setup() {
        world.installSingBox(appDir.path());
        settings.applicationDir = appDir.path();
        settings.workingDirectory = appDir.path();
        settings.environment = QProcessEnvironment::systemEnvironment();
        settings.environment.insert(QStringLiteral("APPDATA"), userDir.path());
    }
};

struct Measured {
    double wallMs = 0;
    double cpuMs = 0;
    void report(benchmark::State& state) const {
        const auto n = static_cast<double>(state.iterations());
        state.counters["wall_ms"] = wallMs / n;
        state.counters["engine_own_ms"] = cpuMs / n;
        state.counters["child_processes_ms"] = (wallMs - cpuMs) / n;
    }
};

template <typename Operation> void measure(Measured& measured, Operation operation) {
    const auto start = Clock::now();
    const double cpu = threadCpuMs();
    operation();
    measured.cpuMs += threadCpuMs() - cpu;
    measured.wallMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_EngineInitialize(benchmark::State& state) {
    Setup setup;
    Measured measured;
    for (auto _ : state) {
        brannox::TamselVpnEngine engine(nullptr, nullptr, setup.settings);
        measure(measured, [&] { QCoro::waitFor(engine.initialize()); });
    }
    measured.report(state);
}
BENCHMARK(BM_EngineInitialize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_EngineCleanStart(benchmark::State& state) {
    Setup setup;
    brannox::TamselVpnEngine engine(nullptr, nullptr, setup.settings);
    QCoro::waitFor(engine.initialize());
    Measured measured;
    for (auto _ : state) {
        measure(measured, [&] { QCoro::waitFor(engine.start(config, {}, {})); });
        state.PauseTiming();
        QCoro::waitFor(engine.stop(true));
        state.ResumeTiming();
    }
    measured.report(state);
}
BENCHMARK(BM_EngineCleanStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
