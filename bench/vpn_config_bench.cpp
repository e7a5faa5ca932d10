// Preparing candidates from a subscription: all nodes of a large subscription, a very large one
// filtered by a small catalog and by one that keeps every node; reading 3 MB of JSON.
//
// `bench_vpn_config --write-inputs DIR` writes the generated inputs instead (subscription_200,
// subscription_1000 and subscription_7000 (3 MB) .json, catalog_10 and catalog_1000 of the
// 1000-node subscription, catalog_28000 (3 MB)) for measuring peak memory with /usr/bin/time.
// `bench_vpn_config --prepare SUBSCRIPTION CATALOG` does once what the controller does with a
// downloaded subscription and the catalog, and prints the candidates and the time it took.
#include "common/json_parse.h"
#include "synthetic_subscription.h"
#include "vpn_config/windows_vpn_candidates.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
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
        if (candidates.size() != nodes) {
            state.SkipWithError("wrong number of candidates");
        }
        // Every text written once, one at a time, as brannoxctl prepare does.
        for (const auto& candidate : candidates) {
            QString config = candidate.configJson();
            benchmark::DoNotOptimize(config);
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

// Everything from outside is read through parseJsonText, nesting limit included.
void BM_ParseJsonText(benchmark::State& state) {
    const QByteArray text =
        state.range(0) == 0 ? subscriptionText(7000) : catalogText(28000, 28000);
    for (auto _ : state) {
        brannox::Json parsed = brannox::parseJsonText(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        benchmark::DoNotOptimize(parsed);
    }
    state.SetLabel(state.range(0) == 0 ? "subscription" : "catalog");
    state.counters["input_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseJsonText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The controller's preparation when the catalog keeps every node: candidates hold the shared
// template, no text is written until an attempt asks for one.
void BM_CatalogKeepsEveryNode(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const QByteArray text = subscriptionText(nodes);
    const QByteArray catalog = catalogText(nodes, nodes);
    for (auto _ : state) {
        const auto snapshot = brannox::ServerCatalogSnapshot::fromCache(
            std::string_view(catalog.constData(), static_cast<std::size_t>(catalog.size())));
        auto candidates = brannox::buildWindowsVpnCandidates(text, snapshot);
        benchmark::DoNotOptimize(candidates);
        if (candidates.size() != nodes) {
            state.SkipWithError("wrong number of candidates");
        }
    }
}
BENCHMARK(BM_CatalogKeepsEveryNode)->Arg(1000)->Unit(benchmark::kMillisecond);

QByteArray readFile(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int prepareOnce(const char* subscriptionPath, const char* catalogPath) {
    const QByteArray subscription = readFile(subscriptionPath);
    const QByteArray catalog = readFile(catalogPath);
    QElapsedTimer clock;
    clock.start();
    const auto candidates = brannox::buildWindowsVpnCandidates(
        subscription, brannox::ServerCatalogSnapshot::fromCache(std::string_view(
                          catalog.constData(), static_cast<std::size_t>(catalog.size()))));
    std::printf("%lld candidates in %lld ms\n", static_cast<long long>(candidates.size()),
                static_cast<long long>(clock.elapsed()));
    return 0;
}

int writeInputs(const char* folder) {
    const QDir dir(QString::fromLocal8Bit(folder));
    const std::pair<const char*, QByteArray> files[] = {
        {"subscription_200.json", subscriptionText(200)},
        {"subscription_1000.json", subscriptionText(1000)},
        {"subscription_7000.json", subscriptionText(7000)},
        {"catalog_10.json", catalogText(1000, 10)},
        {"catalog_1000.json", catalogText(1000, 1000)},
        {"catalog_28000.json", catalogText(28000, 28000)},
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
    if (argc == 4 && std::strcmp(argv[1], "--prepare") == 0) {
        return prepareOnce(argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
