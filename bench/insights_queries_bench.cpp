// Time of each statistics query on the fixture database, for all time, the last 365 days and
// the last 90 days, so that the cost of a dashboard load can be traced to single statements.
//
//   KORVANE_BENCH_DB=<fixture db.sqlite> insights_queries_bench [--benchmark_filter=<regex>]
//
// The rolling periods end at the fixture's newest run, not at today, so that they cover the
// same rows on every day the benchmark runs. Days are local to the process's time zone (TZ).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/storage/DataService.h"

using namespace korvane;

namespace {

struct Fixture {
    std::unique_ptr<DataService> service;
    Date newestRun;
    std::string mostRunCommand;
};

// Opened on first use and kept: the statistics connection of a process, without migrations.
Fixture* fixture() {
    static const std::unique_ptr<Fixture> opened = []() -> std::unique_ptr<Fixture> {
        const char* path = std::getenv("KORVANE_BENCH_DB");
        if (path == nullptr || *path == '\0') {
            return nullptr;
        }
        auto database = std::make_unique<Database>(path, false);
        database->openDatabase();
        auto service = std::make_unique<DataService>(std::move(database), false);
        const auto newest = service->execute("SELECT MAX(timestamp) FROM history");
        const auto common = service->execute(
            "SELECT cmd FROM history WHERE cmd IS NOT NULL GROUP BY cmd ORDER BY COUNT(*) DESC "
            "LIMIT 1");
        return std::make_unique<Fixture>(
            Fixture{std::move(service), newest.rows.at(0).at(0).date().value_or(dateNow()),
                    common.rows.empty() ? "ls" : common.rows[0][0].text().value_or("ls")});
    }();
    return opened.get();
}

void runQuery(benchmark::State& state,
              const std::function<std::optional<InsightsQuery>(const Fixture&)>& build) {
    Fixture* opened = fixture();
    if (opened == nullptr) {
        state.SkipWithError("KORVANE_BENCH_DB is not set");
        return;
    }
    const auto query = build(*opened);
    if (!query) {
        state.SkipWithError("no such query for this period");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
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

using CardQuery = InsightsQuery (InsightsQueries::*)() const;

const std::vector<std::pair<std::string, CardQuery>> cardQueries = {
    {"summary", &InsightsQueries::summary},
    {"hourSlots", &InsightsQueries::hourSlots},
    {"exitCodes", &InsightsQueries::exitCodes},
    {"mostFailed", &InsightsQueries::mostFailed},
    {"slowest", &InsightsQueries::slowest},
    {"programDays", &InsightsQueries::programDays},
    {"timeByProgram", &InsightsQueries::timeByProgram},
    {"corrections", &InsightsQueries::corrections},
    {"topDirectories", &InsightsQueries::topDirectories},
    {"hosts", &InsightsQueries::hosts},
    {"shells", &InsightsQueries::shells},
};

const bool registered = [] {
    const InsightsPeriod periods[] = {InsightsPeriod::allTime, InsightsPeriod::lastYear,
                                      InsightsPeriod::last90Days};
    for (const auto& period : periods) {
        for (const auto& [name, member] : cardQueries) {
            benchmark::RegisterBenchmark(
                (name + "/" + period.rawValue()).c_str(),
                [period, member = member](benchmark::State& state) {
                    runQuery(state, [&](const Fixture& opened) -> std::optional<InsightsQuery> {
                        return (queriesFor(period, opened).*member)();
                    });
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        if (period != InsightsPeriod::allTime) {
            benchmark::RegisterBenchmark(("newTools/" + period.rawValue()).c_str(),
                                         [period](benchmark::State& state) {
                                             runQuery(state, [&](const Fixture& opened) {
                                                 return queriesFor(period, opened).newTools();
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
