// A connection keeps the tally of its last period only as long as it still holds: another
// connection's write, a change of time zone or another period reads the history again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HistoryRows.h"
#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/InsightsQueries.h"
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

}  // namespace
