// Cost of SafeFileLogger::write on the caller's thread, the writer's sustained throughput, and
// the redaction `_logVpn` runs on the event loop for lines of the shapes the client logs.
#include "logging/safe_file_logger.h"
#include "logging/safe_log_sanitizer.h"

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

// One line of each shape the log carries: sing-box's own lines (most of a session's log, no
// secret), an API step naming a subscription link and the device id, and an HTTP exchange dumped
// with its headers and a JSON error body.
const QString redactedLines[] = {
    QStringLiteral("sing-box: \x1b[36mINFO\x1b[0m[0012] inbound/tun[tun-in]: inbound connection "
                   "from 172.27.255.2:50432 to 142.250.74.14:443"),
    QStringLiteral("subscription GET https://panel.example.com/api/sub/Xy9AbC12dEf34?format=json "
                   "x-hwid=1b4e28ba-2fa1-41d2-883f-0016d3cca427 status=200 bytes=90412"),
    QStringLiteral("api error 401: request Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIx"
                   "In0.c2ln Cookie: session=8f3a9c77; theme=dark body "
                   "{\"error\":\"link https:\\/\\/panel.example.com\\/sub\\/Xy9AbC12 "
                   "expired\",\"code\":401}"),
};

void BM_Redact(benchmark::State& state) {
    const QString& line = redactedLines[state.range(0)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(brannox::SafeLogSanitizer::redact(line));
    }
}
BENCHMARK(BM_Redact)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();
