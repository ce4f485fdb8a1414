// Every statistics card of each period read both ways on the fixture database: through the
// application's statements (the period's tally, the quarter-hour counts, the failure index)
// and through the plain statements, which group and sort every run of the period. The
// figures are the time of each way for all the cards; a card whose rows differ between the
// two ways is an error naming it, for the fast statements must give the cards the plain ones
// give.
//
//   KORVANE_BENCH_DB=<fixture db.sqlite> insights_forms_bench [--benchmark_filter=<regex>]
//
// The periods end at the fixture's newest run, so that they cover the same rows on every day
// the benchmark runs. Days are local to the process's time zone (TZ).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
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
};

// The statistics connection of a process, without migrations.
std::unique_ptr<Fixture> open(const std::filesystem::path& path) {
    auto service = bench::openService(path);
    const Date newest = bench::newestRun(*service);
    return std::make_unique<Fixture>(Fixture{std::move(service), newest});
}

void compare(benchmark::State& state, const std::optional<InsightsPeriod>& chosen) {
    Fixture* opened = bench::openedOnce(&open);
    if (opened == nullptr) {
        return bench::skipWithoutFixture(state);
    }
    const InsightsPeriod period = chosen.value_or(bench::yearOf(opened->newestRun));
    const auto interval = period.interval(opened->newestRun, Calendar::current());
    const InsightsQueries fast(interval.start, interval.end);
    const InsightsQueries plain(interval.start, interval.end, InsightsQueries::Form::plain);
    DataService& service = *opened->service;
    const auto rowsOf = [&](const InsightsQuery& query, double& milliseconds) {
        const auto start = std::chrono::steady_clock::now();
        auto rows = service.query(query.sql, query.arguments, std::stop_token()).rows;
        milliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        return rows;
    };
    double fastMs = 0;
    double plainMs = 0;
    size_t cards = 0;
    for (auto _ : state) {
        fastMs = 0;
        plainMs = 0;
        cards = 0;
        // A change on the connection makes it read the period's tally again.
        service.execute("CREATE TEMP TABLE IF NOT EXISTS touched (x)");
        service.execute("INSERT INTO temp.touched VALUES (1)");
        for (const InsightsCard card : allInsightsCards) {
            const auto expected = plain.card(card);
            const auto actual = fast.card(card);
            if (expected.has_value() != actual.has_value()) {
                const std::string error = std::string(insightsCardName(card)) +
                                          ": one way has a statement, the other none";
                state.SkipWithError(error.c_str());
                return;
            }
            if (!expected) {
                continue;
            }
            const auto actualRows = rowsOf(*actual, fastMs);
            if (actualRows != rowsOf(*expected, plainMs)) {
                const std::string error = std::string(insightsCardName(card)) +
                                          ": the rows differ from the plain statement's";
                state.SkipWithError(error.c_str());
                return;
            }
            ++cards;
        }
    }
    state.counters["cards"] = static_cast<double>(cards);
    state.counters["fast_ms"] = fastMs;
    state.counters["plain_ms"] = plainMs;
}

}  // namespace

BENCHMARK_CAPTURE(compare, last30Days, std::optional(InsightsPeriod::last30Days))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(compare, last90Days, std::optional(InsightsPeriod::last90Days))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(compare, lastYear, std::optional(InsightsPeriod::lastYear))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(compare, newestYear, std::optional<InsightsPeriod>())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(compare, allTime, std::optional(InsightsPeriod::allTime))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
