// Time of each statistics query on the fixture database, for all time, the last 365 days and
// the last 90 days, so that the cost of a dashboard load can be traced to single statements.
//
//   KORVANE_BENCH_DB=<fixture db.sqlite> insights_queries_bench [--benchmark_filter=<regex>]
//
// The rolling periods end at the fixture's newest run, not at today, so that they cover the
// same rows on every day the benchmark runs. Days are local to the process's time zone (TZ).
// The cards read from the period's tally each show the read of the tally with their rows: a
// load pays that read once, on one connection, for all of them.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsCard.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/storage/DataService.h"
#include "bench/support/BenchDatabase.h"

using namespace korvane;

namespace {

struct Fixture {
    std::unique_ptr<DataService> service;
    Date newestRun;
    std::string mostRunCommand;
};

// The statistics connection of a process, without migrations.
std::unique_ptr<Fixture> open(const std::filesystem::path& path) {
    auto service = bench::openService(path);
    const Date newest = bench::newestRun(*service);
    service->execute("CREATE TEMP TABLE touched (x)");
    const auto common = service->execute(
        "SELECT cmd FROM history WHERE cmd IS NOT NULL GROUP BY cmd ORDER BY COUNT(*) DESC "
        "LIMIT 1");
    return std::make_unique<Fixture>(
        Fixture{std::move(service), newest,
                common.rows.empty() ? "ls" : common.rows[0][0].text().value_or("ls")});
}

void runQuery(benchmark::State& state,
              const std::function<std::optional<InsightsQuery>(const Fixture&)>& build) {
    Fixture* opened = bench::openedOnce(&open);
    if (opened == nullptr) {
        return bench::skipWithoutFixture(state);
    }
    const auto query = build(*opened);
    if (!query) {
        state.SkipWithError("no such query for this period");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        if (query->readsTally) {
            // A change on the connection makes it read its tally again: each figure is that
            // read plus the card's own rows, not the rows of a tally already kept.
            state.PauseTiming();
            opened->service->execute("INSERT INTO temp.touched VALUES (1)");
            state.ResumeTiming();
        }
        const auto result = opened->service->query(query->sql, query->arguments, std::stop_token());
        rows = result.rows.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

InsightsQueries queriesFor(const InsightsPeriod& period, const Fixture& opened) {
    const auto interval = period.interval(opened.newestRun, Calendar::current());
    return InsightsQueries(interval.start, interval.end);
}

const bool registered = [] {
    const InsightsPeriod periods[] = {InsightsPeriod::allTime, InsightsPeriod::lastYear,
                                      InsightsPeriod::last90Days};
    for (const auto& period : periods) {
        // A card without a statement for the period (new tools of all time) has no figure.
        const auto interval = period.interval(dateNow(), Calendar::current());
        const InsightsQueries shape(interval.start, interval.end);
        for (const InsightsCard card : allInsightsCards) {
            if (!shape.card(card)) {
                continue;
            }
            benchmark::RegisterBenchmark(
                (std::string(insightsCardName(card)) + "/" + period.rawValue()).c_str(),
                [period, card](benchmark::State& state) {
                    runQuery(state, [&](const Fixture& opened) {
                        return queriesFor(period, opened).card(card);
                    });
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark(
        "commandStats/mostRunCommand",
        [](benchmark::State& state) {
            runQuery(state, [](const Fixture& opened) -> std::optional<InsightsQuery> {
                return InsightsQueries::commandStats(opened.mostRunCommand);
            });
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace
