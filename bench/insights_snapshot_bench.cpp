// Time of a whole statistics snapshot (every card of a period) on the fixture database, for
// the last 30, 90 and 365 days and all time, on one connection and on several at once.
// Targets: the last 90 days under 0.5 s and all time under 3 s with several connections.
//
//   KORVANE_BENCH_DB=<fixture db.sqlite> insights_snapshot_bench [--benchmark_filter=<regex>]
//
// The periods end at the fixture's newest run, so that they cover the same rows on every day
// the benchmark runs. Days are local to the process's time zone (TZ).
#include <benchmark/benchmark.h>

#include <memory>
#include <stop_token>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsSnapshotLoader.h"
#include "KorvaneKit/storage/DataService.h"
#include "bench/support/BenchDatabase.h"

using namespace korvane;

namespace {

constexpr size_t mostConnections = 8;

struct Fixture {
    std::vector<std::unique_ptr<DataService>> services;
    Date newestRun;
};

// Statistics connections without migrations.
std::unique_ptr<Fixture> open(const std::filesystem::path& path) {
    auto fixture = std::make_unique<Fixture>();
    for (size_t i = 0; i < mostConnections; ++i) {
        fixture->services.push_back(bench::openService(path));
    }
    fixture->newestRun = bench::newestRun(*fixture->services[0]);
    return fixture;
}

void snapshot(benchmark::State& state, InsightsPeriod period) {
    Fixture* opened = bench::openedOnce(&open);
    if (opened == nullptr) {
        return bench::skipWithoutFixture(state);
    }
    std::vector<DataService*> services;
    for (int64_t i = 0; i < state.range(0); ++i) {
        services.push_back(opened->services[static_cast<size_t>(i)].get());
    }
    const InsightsSnapshotLoader loader(services);
    const Calendar calendar = Calendar::current();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            loader.load(period, opened->newestRun, calendar, std::stop_token()));
    }
}

void connections(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("connections");
    for (const int64_t count : {int64_t{1}, int64_t{2}, int64_t{4}, int64_t{mostConnections}}) {
        benchmark->Arg(count);
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK_CAPTURE(snapshot, last30Days, InsightsPeriod::last30Days)->Apply(connections);
BENCHMARK_CAPTURE(snapshot, last90Days, InsightsPeriod::last90Days)->Apply(connections);
BENCHMARK_CAPTURE(snapshot, lastYear, InsightsPeriod::lastYear)->Apply(connections);
BENCHMARK_CAPTURE(snapshot, allTime, InsightsPeriod::allTime)->Apply(connections);
