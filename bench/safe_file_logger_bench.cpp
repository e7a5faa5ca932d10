// Cost of SafeFileLogger::write on the caller's thread, and the writer's sustained throughput.
#include "logging/safe_file_logger.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const QString sampleLine = QStringLiteral(
    "sing-box: \x1b[36mINFO\x1b[0m[0000] inbound/tun[tun-in]: started at Brannox-TUN");

// Per-call cost; the queue is drained outside the timed region every few thousand calls so that
// the figure is the steady-state cost, not memory growth.
void BM_WriteCallerCost(benchmark::State& state) {
    QTemporaryDir dir;
    brannox::SafeFileLogger logger(dir.path());
    std::vector<double> callNs;
    callNs.reserve(1 << 20);
    std::int64_t sinceDrain = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        logger.write(sampleLine);
        const auto end = std::chrono::steady_clock::now();
        if (callNs.size() < callNs.capacity()) {
            callNs.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        }
        if (++sinceDrain == 4096) {
            state.PauseTiming();
            logger.flush();
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
    logger.flush();
    if (!callNs.empty()) {
        auto middle = callNs.begin() + static_cast<std::ptrdiff_t>(callNs.size() / 2);
        std::nth_element(callNs.begin(), middle, callNs.end());
        state.counters["median_call_ns"] = *middle;
        auto p99 = callNs.begin() + static_cast<std::ptrdiff_t>(callNs.size() * 99 / 100);
        std::nth_element(callNs.begin(), p99, callNs.end());
        state.counters["p99_call_ns"] = *p99;
    }
}
BENCHMARK(BM_WriteCallerCost);

// Lines per second from write() to the file on a local disk, rotation included.
void BM_WriterThroughput(benchmark::State& state) {
    const auto lines = state.range(0);
    QTemporaryDir dir;
    brannox::SafeFileLogger logger(dir.path());
    for (auto _ : state) {
        for (std::int64_t i = 0; i < lines; ++i) {
            logger.write(sampleLine);
        }
        logger.flush();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_WriterThroughput)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
