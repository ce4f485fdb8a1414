// A connection keeps the tally of its last period only as long as it still holds: another
// connection's write, a change of time zone or another period reads the history again.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "HistoryRows.h"
#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/InsightsCard.h"
#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/insights/InsightsTallyScan.h"
#include "KorvaneKit/storage/DataService.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

using Rows = std::vector<std::vector<DatabaseValue>>;
using HistoryRun = korvane::testing::Run;

// 2024-06-01 23:30 UTC: the 1st in UTC, the 2nd in Kolkata (UTC+5:30).
constexpr int64_t lateEvening = 1717284600;

Rows run(DataService& service, const InsightsQuery& query) {
    return service.execute(query.sql, query.arguments).rows;
}

Rows hostsAndDays(DataService& service, const InsightsQueries& queries) {
    Rows rows = run(service, queries.hosts());
    const Rows days = run(service, queries.programDays());
    rows.insert(rows.end(), days.begin(), days.end());
    return rows;
}

TEST(InsightsTallyTable, IsReadAgainAfterAWriteElsewhereAZoneChangeOrForAnotherPeriod) {
    ScopedTimeZone utc("UTC");
    TemporaryContainer container;
    DataService reader;
    DataService writer;
    insert(
        writer,
        HistoryRun{.cmd = "git status", .timestamp = lateEvening, .exitCode = 0, .host = "laptop"});
    const InsightsQueries allTime(std::nullopt, std::nullopt);
    const auto text = [](const char* value) { return DatabaseValue::fromString(value); };
    const auto number = [](int64_t value) { return DatabaseValue::fromInt64(value); };
    EXPECT_EQ(hostsAndDays(reader, allTime),
              (Rows{{text("laptop"), number(1)}, {text("git"), text("2024-06-01"), number(1)}}));

    insert(
        writer,
        HistoryRun{
            .cmd = "git log", .timestamp = lateEvening + 86'400, .exitCode = 0, .host = "laptop"});
    EXPECT_EQ(hostsAndDays(reader, allTime), (Rows{{text("laptop"), number(2)},
                                                   {text("git"), text("2024-06-01"), number(1)},
                                                   {text("git"), text("2024-06-02"), number(1)}}));

    {
        ScopedTimeZone kolkata("Asia/Kolkata");
        EXPECT_EQ(hostsAndDays(reader, allTime),
                  (Rows{{text("laptop"), number(2)},
                        {text("git"), text("2024-06-02"), number(1)},
                        {text("git"), text("2024-06-03"), number(1)}}));
    }

    const InsightsQueries secondDay(utcSeconds(lateEvening + 3600), std::nullopt);
    EXPECT_EQ(hostsAndDays(reader, secondDay),
              (Rows{{text("laptop"), number(1)}, {text("git"), text("2024-06-02"), number(1)}}));
}

// A duration that is not whole seconds (only a database edited elsewhere holds one) is counted
// in the one read of the runs, summed and compared as the plain statements do, instead of
// sending every card back to them.
TEST(InsightsTallyTable, FractionalDurationsAreTalliedAsTheStatementsWeighThem) {
    ScopedTimeZone utc("UTC");
    TemporaryContainer container;
    DataService service;
    for (int64_t second = 0; second < 3; ++second) {
        insert(service, HistoryRun{.cmd = "make",
                                   .timestamp = lateEvening + second,
                                   .exitCode = 0,
                                   .elapsed = second + 1});
        insert(service, HistoryRun{.cmd = "cargo build",
                                   .timestamp = lateEvening + 10 + second,
                                   .exitCode = 0,
                                   .elapsed = second + 4});
    }
    // make: 1.5, 2, 3.25 and a run of half a second, timed where a whole 0 would not be; cargo
    // build stays whole.
    service.execute(
        "UPDATE history SET elapsed = elapsed + 0.5 WHERE cmd = 'make' AND elapsed = 1");
    service.execute("UPDATE history SET elapsed = 3.25 WHERE cmd = 'make' AND elapsed = 3");
    insert(service,
           HistoryRun{.cmd = "make", .timestamp = lateEvening + 20, .exitCode = 0, .elapsed = 0});
    service.execute("UPDATE history SET elapsed = 0.5 WHERE elapsed = 0");

    for (const auto& start : {std::optional<Date>(), std::optional(utcSeconds(lateEvening - 60))}) {
        // The tally is read, not given up on.
        sqlite3* opened = nullptr;
        ASSERT_EQ(sqlite3_open_v2(DataService::applicationDatabasePath().c_str(), &opened,
                                  SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(opened, sqlite3_close_v2);
        InsightsTallyScan scan;
        const auto tally =
            scan.read(db.get(), InsightsQueries(start, std::nullopt, InsightsQueries::Form::plain));
        ASSERT_TRUE(tally.has_value());
        const TallyRows summary = tally->rows(InsightsCard::summary);
        ASSERT_EQ(summary.size(), 1U);
        EXPECT_EQ(summary[0][4], TallyCell(1.5 + 2 + 3.25 + 0.5 + 4 + 5 + 6));
        EXPECT_EQ(summary[0][5], TallyCell(int64_t{7}));

        // Every card as the plain statements give it: sums whole where every value is.
        const InsightsQueries tallied(start, std::nullopt);
        const InsightsQueries plain(start, std::nullopt, InsightsQueries::Form::plain);
        for (const InsightsCard card :
             {InsightsCard::summary, InsightsCard::slowest, InsightsCard::timeByProgram,
              InsightsCard::mostFailed, InsightsCard::programDays, InsightsCard::shells}) {
            const Rows expected = run(service, *plain.card(card));
            EXPECT_EQ(run(service, *tallied.card(card)), expected) << insightsCardName(card);
        }
        EXPECT_EQ(run(service, *plain.card(InsightsCard::timeByProgram)),
                  (Rows{{DatabaseValue::fromString("cargo"), DatabaseValue::fromInt64(15),
                         DatabaseValue::fromInt64(3)},
                        {DatabaseValue::fromString("make"), DatabaseValue::fromFloat(7.25),
                         DatabaseValue::fromInt64(4)}}));
    }
}

}  // namespace
