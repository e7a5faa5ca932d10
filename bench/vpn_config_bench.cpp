// Preparing candidates from a subscription: all nodes of a large subscription, and a very large
// one filtered by a small catalog (the catalog must be applied before the costly normalisation).
//
// `bench_vpn_config --write-inputs DIR` writes the generated inputs instead
// (subscription_200.json, subscription_1000.json, catalog_10.json) for measuring brannoxctl's
// peak memory with /usr/bin/time.
#include "synthetic_subscription.h"
#include "vpn_config/windows_vpn_candidates.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QByteArray subscriptionText(int nodes) {
    return QByteArray::fromStdString(brannox::testing::syntheticSubscription(nodes).dump());
}

QByteArray catalogText(int nodes, int count) {
    return QByteArray::fromStdString(brannox::testing::syntheticCatalog(nodes, count).dump());
}

void BM_AllCandidates(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const QByteArray text = subscriptionText(nodes);
    for (auto _ : state) {
        auto candidates = brannox::buildWindowsVpnCandidates(text);
        benchmark::DoNotOptimize(candidates);
        if (candidates.size() != nodes) {
            state.SkipWithError("wrong number of candidates");
        }
    }
    state.counters["input_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AllCandidates)->Arg(200)->Unit(benchmark::kMillisecond);

// The catalog text is read in the timed loop too: everything brannoxctl does but file I/O.
void BM_CatalogFilteredCandidates(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const QByteArray text = subscriptionText(nodes);
    const QByteArray catalog = catalogText(nodes, 10);
    for (auto _ : state) {
        const auto snapshot = brannox::ServerCatalogSnapshot::fromCache(
            std::string_view(catalog.constData(), static_cast<std::size_t>(catalog.size())));
        auto candidates = brannox::buildWindowsVpnCandidates(text, snapshot);
        benchmark::DoNotOptimize(candidates);
        if (candidates.size() != 10) {
            state.SkipWithError("wrong number of candidates");
        }
    }
}
BENCHMARK(BM_CatalogFilteredCandidates)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

int writeInputs(const char* folder) {
    const QDir dir(QString::fromLocal8Bit(folder));
    const std::pair<const char*, QByteArray> files[] = {
        {"subscription_200.json", subscriptionText(200)},
        {"subscription_1000.json", subscriptionText(1000)},
        {"catalog_10.json", catalogText(1000, 10)},
    };
    for (const auto& [name, content] : files) {
        QFile file(dir.filePath(QLatin1String(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
        return writeInputs(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
