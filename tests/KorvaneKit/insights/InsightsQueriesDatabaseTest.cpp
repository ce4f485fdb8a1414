/*
 * Runs the statements of InsightsQueries against a real DataService and reads the rows back
 * through the record types the app uses. fillHistory writes one small history. The first test runs
 * every card over all time, the last 30 days and 2024, and then runs commandStats on single
 * commands. The second test inserts one run and checks that SQLite's local hour and day texts,
 * parsed by HourSlot and ProgramTrends, land on the same local day the calendar computes in each
 * test zone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stop_token>

#include "HistoryRows.h"
#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/Correction.h"
#include "KorvaneKit/insights/HourSlot.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/insights/InsightsRecords.h"
#include "KorvaneKit/insights/ProgramTrends.h"
#include "KorvaneKit/storage/DataService.h"

using namespace korvane;
using namespace korvane::testing;
using ::testing::UnorderedElementsAre;

namespace {

// The stop token is default-constructed and never asked to stop, so the query always runs to
// completion.
DatabaseResult run(DataService& service, const InsightsQuery& query) {
    return service.query(query.sql, query.arguments, std::stop_token());
}

// Rows that fromRow cannot read are skipped, so a row of the wrong shape shows up as a missing
// record rather than an error.
template <typename Record>
std::vector<Record> read(const DatabaseResult& result) {
    std::vector<Record> records;
    for (const auto& row : result.rows) {
        if (auto record = Record::fromRow(row)) {
            records.push_back(*record);
        }
    }
    return records;
}

constexpr int64_t base = 1718445600;        // 2024-06-15 10:00:00 UTC
constexpr int64_t before2024 = 1677672000;  // 2023-03-01 12:00:00 UTC

// One small history: a typo fixed in session s1 (with a tombstone that must not break the
// pair), an interrupted, a failed and a successful make, a too-long run, a run without a
// timestamp, a make from the year before and a new program, cargo.
void fillHistory(DataService& service) {
    const std::string p = "/home/u/p";
    // Fields follow the order command, timestamp, exit code, duration, session, number in the
    // session, directory, host, shell and an optional deleted flag.
    const Run runs[] = {
        {"git status", base, 0, 2, "s1", 1, p, "h1", "zsh"},
        {"gti status", base + 10, 127, 0, "s1", 2, p, "h1", "zsh"},
        {"gti statsu", base + 15, 1, 1, "s1", 9, p, "h1", "zsh", true},
        {"git status", base + 20, 0, 4, "s1", 3, p, "h1", "zsh"},
        {"make", base + 30, 130, 50, "s1", 4, p, "h1", "zsh"},
        {"make", base + 40, 2, 100, "s1", 5, p, "h1", "zsh"},
        {"make", base + 50, 0, 120, "s1", 6, p, "h1", "zsh"},
        {"make ", base + 60, 0, 7200, "s2", 1, p, "h1", "fish"},
        {"cargo build", base + 100, 101, 10, "s2", 2, "/home/u/rust", "h2", "fish"},
        {"cargo build", base + 110, 0, 10, "s2", 3, "/home/u/rust", "h2", "fish"},
        {"cargo build", base + 120, 0, 10, "s2", 4, "/home/u/rust", "h2", "fish"},
        {"", base + 130, 1, 5, "s2", 5, "/home/u/rust", "h2", "fish"},
        {"ls", std::nullopt, std::nullopt, std::nullopt, "s3", 1, "", "h1", "bash"},
        {"make -j4", before2024, 0, std::nullopt, "s3", 2, "/home/u", "h1", "bash"},
    };
    for (const auto& r : runs) {
        insert(service, r);
    }
}

}  // namespace

TEST(InsightsQueriesDatabase, EveryQueryRunsAndCountsLiveRows) {
    ScopedTimeZone timeZone("UTC");
    TemporaryContainer container;
    DataService service;
    fillHistory(service);
    const Calendar calendar = Calendar::current();
    // `now` is five days after base, so the last 30 days hold the June runs but not the make of
    // 2023.
    const Date now = utcSeconds(base + 5 * 86400);

    for (const auto& period :
         {InsightsPeriod::allTime, InsightsPeriod::last30Days, InsightsPeriod::year(2024)}) {
        SCOPED_TRACE(period.rawValue());
        const auto interval = period.interval(now, calendar);
        // Bounds come straight from the period's interval; all time passes none.
        const InsightsQueries queries(interval.start, interval.end);
        const bool allTime = period == InsightsPeriod::allTime;

        const auto summary = InsightsSummary::fromRow(run(service, queries.summary()).rows.at(0));
        // All time adds the run without a timestamp and the make of 2023.
        EXPECT_EQ(summary, (InsightsSummary{allTime ? 12 : 10, allTime ? 7 : 6, 3, 1, 256, 7,
                                            allTime ? 7 : 5, allTime ? 3 : 2}));

        // june15 is base less 10 hours, the start of that UTC day. Its hour-10 slot holds 10 runs:
        // 6 succeeded, 3 failed and 1 was interrupted.
        const auto slots = HourSlot::parse(run(service, queries.hourSlots()).rows, calendar);
        const Date june15 = utcSeconds(base - 10 * 3600);
        std::vector<HourSlot> expectedSlots = {{june15, 10, 10, 6, 3, 1}};
        if (allTime) {
            expectedSlots.insert(expectedSlots.begin(),
                                 {utcSeconds(before2024 - 12 * 3600), 12, 1, 1, 0, 0});
        }
        EXPECT_THAT(slots, ::testing::UnorderedElementsAreArray(expectedSlots));

        EXPECT_THAT(read<ExitCodeCount>(run(service, queries.exitCodes())),
                    UnorderedElementsAre(ExitCodeCount{127, 1}, ExitCodeCount{130, 1},
                                         ExitCodeCount{2, 1}, ExitCodeCount{101, 1}));
        // "make " is trimmed into "make", which gives make 4 runs. The ties on one failure are
        // ordered by run count.
        EXPECT_EQ(read<FailedCommand>(run(service, queries.mostFailed())),
                  (std::vector<FailedCommand>{
                      {"make", 1, 4}, {"cargo build", 1, 3}, {"gti status", 1, 1}}));
        // Only cargo build has the three timed runs needed; make and git status have two each.
        EXPECT_EQ(read<SlowCommand>(run(service, queries.slowest())),
                  (std::vector<SlowCommand>{{"cargo build", 10, 10, 3}}));

        auto programDays = ProgramTrends::parse(run(service, queries.programDays()).rows, calendar);
        std::vector<ProgramTrends::Entry> expectedDays = {
            {"git", june15, 2}, {"gti", june15, 1}, {"make", june15, 4}, {"cargo", june15, 3}};
        if (allTime) {
            expectedDays.push_back({"make", utcSeconds(before2024 - 12 * 3600), 1});
        }
        EXPECT_THAT(programDays, ::testing::UnorderedElementsAreArray(expectedDays));

        // make's 220 s is 100 + 120 over its 2 timed runs; git's 6 s is 2 + 4.
        EXPECT_EQ(read<ProgramTime>(run(service, queries.timeByProgram())),
                  (std::vector<ProgramTime>{{"make", 220, 2}, {"cargo", 30, 3}, {"git", 6, 2}}));
        // The deleted typo and the tombstone between the failed run and its fix must not break the
        // pair. The failed make followed by another make gives no correction.
        EXPECT_EQ(read<Correction>(run(service, queries.corrections())),
                  (std::vector<Correction>{{"gti status", "git status", 1}}));

        // The empty command in /home/u/rust is not counted, so that directory has 3 runs.
        std::vector<DirectoryUsage> directories = {{"/home/u/p", 7}, {"/home/u/rust", 3}};
        if (allTime) {
            directories.push_back({"/home/u", 1});
        }
        EXPECT_EQ(read<DirectoryUsage>(run(service, queries.topDirectories())), directories);
        // All time adds the run without a timestamp and the 2023 make to h1, taking it from 7 to
        // 9.
        EXPECT_EQ(read<NamedCount>(run(service, queries.hosts())),
                  (std::vector<NamedCount>{{"h1", allTime ? 9 : 7}, {"h2", 3}}));
        std::vector<NamedCount> shells = {{"zsh", 6}, {"fish", 4}};
        if (allTime) {
            shells.push_back({"bash", 2});
        }
        EXPECT_EQ(read<NamedCount>(run(service, queries.shells())), shells);

        // make was used before the period (as "make -j4"); cargo was not.
        const auto newTools = queries.newTools();
        // There is no new-tools query without a start, so all time has none.
        ASSERT_EQ(newTools.has_value(), !allTime);
        if (newTools) {
            EXPECT_EQ(read<NewTool>(run(service, *newTools)),
                      (std::vector<NewTool>{{"cargo", utcSeconds(base + 100), 3}}));
        }
    }

    // commandStats matches the exact text over the whole history with no period. "make " and "make
    // -j4" do not count. The average 110 is (100 + 120) / 2, leaving out the interrupted run's 50
    // s.
    const auto make =
        CommandRunStats::fromRow(run(service, InsightsQueries::commandStats("make")).rows.at(0));
    EXPECT_EQ(make, (CommandRunStats{3, 1, 1, 1, utcSeconds(base + 30), utcSeconds(base + 50),
                                     110.0, 1, 1}));
    const auto ls =
        CommandRunStats::fromRow(run(service, InsightsQueries::commandStats("ls")).rows.at(0));
    // ls has no timestamp, exit code or duration, and its empty directory counts as no directory.
    EXPECT_EQ(ls, (CommandRunStats{1, 0, 0, 0, std::nullopt, std::nullopt, std::nullopt, 0, 1}));
    const auto none =
        CommandRunStats::fromRow(run(service, InsightsQueries::commandStats("nothing")).rows.at(0));
    // A command that never ran still returns one row, equal to a default CommandRunStats.
    EXPECT_EQ(none, CommandRunStats{});
}

// SQLite's 'localtime' and the calendar that reads its day texts must agree on the zone, or
// every run near midnight lands on the wrong day.
TEST(InsightsQueriesDatabase, LocalDaysAndHoursFollowTheTimeZone) {
    TemporaryContainer container;
    DataService service;
    // 01:30 UTC on the morning Berlin springs forward; the evening before in New York;
    // half past noon on Lord Howe.
    const int64_t instant = 1711848600;
    insert(service, {"ls", instant, 0, 1, "s", 1, "/", "h", "zsh"});
    // No zone is set before the loop; each pass sets the zone before building its calendar and
    // running the queries.
    for (const auto& zone : insightsTimeZones) {
        ScopedTimeZone timeZone(zone);
        const Calendar calendar = Calendar::current();
        // The expected day and hour come from localtime_r in the same process zone, independent of
        // both SQLite and Calendar.
        const time_t seconds = instant;
        struct tm local = {};
        ::localtime_r(&seconds, &local);
        // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
        const Date day = localTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);

        // With no bounds the single run is inside the queries in every zone.
        const InsightsQueries queries(std::nullopt, std::nullopt);
        const auto slots = HourSlot::parse(run(service, queries.hourSlots()).rows, calendar);
        ASSERT_EQ(slots.size(), 1u) << zone;
        EXPECT_EQ(slots[0].day, day) << zone;
        EXPECT_EQ(slots[0].hour, local.tm_hour) << zone;
        // The calendar's own start of day must match the day parsed from SQLite's text.
        EXPECT_EQ(calendar.startOfDay(utcSeconds(instant)), day) << zone;

        const auto days = ProgramTrends::parse(run(service, queries.programDays()).rows, calendar);
        EXPECT_EQ(days, (std::vector<ProgramTrends::Entry>{{"ls", day, 1}})) << zone;
    }
}
