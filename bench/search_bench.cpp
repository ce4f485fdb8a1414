// Time of one page of the history search on the fixture database: first pages of a common
// word, a rare word, prefix queries and an OR of prefixes, with and without duplicate
// grouping, with a directory filter, without a query, and a deep page. Target: every first
// page under 100 ms, grouped or not, with any limit.
//
//   KORVANE_BENCH_DB=<fixture db.sqlite> search_bench [--benchmark_filter=<regex>]
//
// The "PerRow/" cases run the same pages with the highlights evaluated once per page row, the
// plain form that the searches do not use, to show what computing them once per page saves.
// The "MatchesFirst/" cases run the same pages sorting every match, the plan the searches
// choose only for rare matches, to show what the other plans save.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistorySearchStatement.h"
#include "bench/support/BenchDatabase.h"

// Filters are written as designated initializers that name only what a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace korvane;

namespace {

struct Fixture {
    std::unique_ptr<DataService> service;
    std::string middleId;  // the id in the middle of the history, for a deep page
    std::string busiestSession;
    double middleTime = 0;  // the time of the middle row, for a date range of one day
};

// Without migrations, as the tool's connection would be.
std::unique_ptr<Fixture> open(const std::filesystem::path& path) {
    auto service = bench::openService(path);
    const auto middle = service->execute(
        "SELECT id FROM history ORDER BY id DESC LIMIT 1 OFFSET (SELECT count(*) / 2 FROM "
        "history)");
    const auto session = service->execute(
        "SELECT sessionId FROM history GROUP BY sessionId ORDER BY count(*) DESC LIMIT 1");
    const auto time = service->execute(
        "SELECT timestamp FROM history ORDER BY id DESC LIMIT 1 OFFSET (SELECT count(*) / 2 FROM "
        "history)");
    return std::make_unique<Fixture>(
        Fixture{std::move(service), middle.rows.at(0).at(0).text().value_or(""),
                session.rows.at(0).at(0).text().value_or(""),
                static_cast<double>(time.rows.at(0).at(0).number().value_or(0))});
}

// One day from the middle of the history: a date range that admits few rows.
HistorySearchFilters oneDayFilters(const Fixture& fixture) {
    return HistorySearchFilters{.limit = DataService::defaultLimitForHistorySearch,
                                .startDate = dateFromSecondsSince1970(fixture.middleTime),
                                .endDate = dateFromSecondsSince1970(fixture.middleTime + 86400),
                                .includeDeleted = true};
}

// What the tool and the history list pass besides the case's own filters.
HistorySearchFilters pageFilters() {
    return HistorySearchFilters{.limit = DataService::defaultLimitForHistorySearch,
                                .includeDeleted = true};
}

struct Case {
    std::string name;
    std::optional<std::string> query;
    HistorySearchFilters (*filters)(const Fixture&);
    bool perRowToo;  // also time the per-row form (only where it finishes in seconds)
};

const Case cases[] = {
    {"git", "git", [](const Fixture&) { return pageFilters(); }, true},
    {"git/grouped", "git",
     [](const Fixture&) {
         auto f = pageFilters();
         f.groupDuplicateCommands = true;
         return f;
     },
     true},
    {"rare:huggingface", "huggingface", [](const Fixture&) { return pageFilters(); }, true},
    {"prefix:ann*", "ann*", [](const Fixture&) { return pageFilters(); }, true},
    {"prefix:ann*/limit-10", "ann*",
     [](const Fixture&) {
         auto f = pageFilters();
         f.limit = 10;
         return f;
     },
     false},
    {"prefix:annik*", "annik*", [](const Fixture&) { return pageFilters(); }, false},
    {"prefix:an*", "an*", [](const Fixture&) { return pageFilters(); }, true},
    {"prefix:a*", "a*", [](const Fixture&) { return pageFilters(); }, true},
    {"prefix:an*/grouped", "an*",
     [](const Fixture&) {
         auto f = pageFilters();
         f.groupDuplicateCommands = true;
         return f;
     },
     false},
    {"or-prefixes:a* OR b* OR c*", "a* OR b* OR c*", [](const Fixture&) { return pageFilters(); },
     false},
    {"or-prefixes:a* OR b* OR c*/grouped", "a* OR b* OR c*",
     [](const Fixture&) {
         auto f = pageFilters();
         f.groupDuplicateCommands = true;
         return f;
     },
     false},
    {"git/directory:/home/annika", "git",
     [](const Fixture&) {
         auto f = pageFilters();
         f.pwd = "/home/annika";
         return f;
     },
     true},
    {"git/deep-page", "git",
     [](const Fixture& fixture) {
         auto f = pageFilters();
         f.afterId = fixture.middleId;
         return f;
     },
     true},
    {"no-query", std::nullopt, [](const Fixture&) { return pageFilters(); }, false},
    {"no-query/grouped", std::nullopt,
     [](const Fixture&) {
         auto f = pageFilters();
         f.groupDuplicateCommands = true;
         return f;
     },
     false},
    {"no-query/session/grouped", std::nullopt,
     [](const Fixture& fixture) {
         auto f = pageFilters();
         f.sessionId = fixture.busiestSession;
         f.groupDuplicateCommands = true;
         return f;
     },
     false},
    {"no-query/directory:/home/annika", std::nullopt,
     [](const Fixture&) {
         auto f = pageFilters();
         f.pwd = "/home/annika";
         return f;
     },
     false},
    {"no-query/deep-page", std::nullopt,
     [](const Fixture& fixture) {
         auto f = pageFilters();
         f.afterId = fixture.middleId;
         return f;
     },
     false},
    {"no-query/date:one-day", std::nullopt, &oneDayFilters, false},
    {"git/date:one-day", "git", &oneDayFilters, false},
    {"git/date:one-day/grouped", "git",
     [](const Fixture& fixture) {
         auto f = oneDayFilters(fixture);
         f.groupDuplicateCommands = true;
         return f;
     },
     false},
    {"prefix:an*/date:one-day", "an*", &oneDayFilters, false},
    // What `kovo search git` asks for: ten rows.
    {"kovo-search:git/limit-10", "git",
     [](const Fixture&) {
         auto f = pageFilters();
         f.limit = 10;
         return f;
     },
     false},
};

void searchPage(benchmark::State& state, const Case& c) {
    Fixture* opened = bench::openedOnce(&open);
    if (opened == nullptr) {
        return bench::skipWithoutFixture(state);
    }
    const HistorySearchFilters filters = c.filters(*opened);
    size_t rows = 0;
    for (auto _ : state) {
        rows = opened->service->searchHistory(c.query, filters).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void searchPagePerRow(benchmark::State& state, const Case& c) {
    Fixture* opened = bench::openedOnce(&open);
    if (opened == nullptr) {
        return bench::skipWithoutFixture(state);
    }
    const auto statement =
        historySearchStatement(c.query, c.filters(*opened), HighlightEvaluation::perRow);
    size_t rows = 0;
    for (auto _ : state) {
        rows = opened->service->execute(statement.sql, statement.params).rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void searchPageMatchesFirst(benchmark::State& state, const Case& c) {
    Fixture* opened = bench::openedOnce(&open);
    if (opened == nullptr) {
        return bench::skipWithoutFixture(state);
    }
    const auto statement = historySearchStatement(
        c.query, c.filters(*opened), HighlightEvaluation::onceForPage, MatchPlan::matchesFirst);
    size_t rows = 0;
    for (auto _ : state) {
        rows = opened->service->execute(statement.sql, statement.params).rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

const bool registered = [] {
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(("Search/" + c.name).c_str(), searchPage, c)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Case& c : cases) {
        if (c.query) {
            benchmark::RegisterBenchmark(("MatchesFirst/" + c.name).c_str(), searchPageMatchesFirst,
                                         c)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
        }
    }
    for (const Case& c : cases) {
        if (c.query && c.perRowToo) {
            benchmark::RegisterBenchmark(("PerRow/" + c.name).c_str(), searchPagePerRow, c)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    return true;
}();

}  // namespace
