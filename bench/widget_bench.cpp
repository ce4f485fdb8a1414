// One refresh of the desktop widget (loadEntry: today's totals, 60 days of hour slots and
// today's most used program) on the fixture database, "now" on the fixture's last day so that
// today holds commands. Each refresh opens its own read-only service, as the widget does.
//
//   KORVANE_BENCH_DB=<fixture db.sqlite> widget_bench
#include <benchmark/benchmark.h>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneWidget/ShellActivityLoader.h"
#include "bench/support/BenchDatabase.h"

using namespace korvane;

namespace {

struct Fixture {
    std::filesystem::path path;
    Date now;
};

std::unique_ptr<Fixture> open(const std::filesystem::path& path) {
    auto service = bench::openService(path);
    return std::make_unique<Fixture>(Fixture{path, bench::newestRun(*service)});
}

void LoadEntry(benchmark::State& state) {
    Fixture* opened = bench::openedOnce(&open);
    if (opened == nullptr) {
        return bench::skipWithoutFixture(state);
    }
    ShellActivitySource source = ShellActivitySource::shared();
    source.open = [opened] { return DataService::readOnlyAt(opened->path); };
    const Calendar calendar = Calendar::current();
    int64_t commands = 0;
    for (auto _ : state) {
        const ShellActivityEntry entry = loadEntry(opened->now, calendar, source);
        commands = entry.today.commands;
        benchmark::DoNotOptimize(entry);
    }
    state.counters["today"] = static_cast<double>(commands);
}

}  // namespace

BENCHMARK(LoadEntry)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
