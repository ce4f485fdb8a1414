#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stop_token>
#include <variant>

#include "HistoryRows.h"
#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/HourSlot.h"
#include "KorvaneKit/insights/InsightsCard.h"
#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/insights/ProgramTrends.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Transactions.h"

namespace korvane {

// Cells in failure messages as SQLite typed them.
static void PrintTo(const DatabaseValue& value, std::ostream* out) {
    std::visit(
        [out](const auto& cell) {
            using Cell = std::decay_t<decltype(cell)>;
            if constexpr (std::is_same_v<Cell, std::monostate>) {
                *out << "NULL";
            } else if constexpr (std::is_same_v<Cell, std::string>) {
                *out << '"' << cell << '"';
            } else if constexpr (std::is_same_v<Cell, double>) {
                *out << cell << " (real)";
            } else {
                *out << cell;
            }
        },
        value.storage());
}

}  // namespace korvane

using namespace korvane;
using namespace korvane::testing;
using ::testing::UnorderedElementsAre;

namespace {

// Test bodies see gtest's own Run().
using HistoryRun = korvane::testing::Run;
using Row = std::vector<DatabaseValue>;
using Rows = std::vector<Row>;

DatabaseValue num(int64_t value) {
    return DatabaseValue::fromInt64(value);
}
DatabaseValue real(double value) {
    return DatabaseValue::fromFloat(value);
}
DatabaseValue text(std::string value) {
    return DatabaseValue::fromString(std::move(value));
}
const DatabaseValue null;

Rows run(DataService& service, const InsightsQuery& query) {
    return service.query(query.sql, query.arguments, std::stop_token()).rows;
}

// The first cell of every row: the names (or codes) a card lists.
Row firstCells(const Rows& rows) {
    Row cells;
    for (const Row& row : rows) {
        cells.push_back(row.at(0));
    }
    return cells;
}

// The period of most cases: 2024-06-10 00:00 up to 2024-06-20 00:00 UTC.
constexpr int64_t periodStart = 1717977600;
constexpr int64_t periodEnd = 1718841600;
constexpr int64_t june15 = 1718445600;      // 2024-06-15 10:00:00 UTC
constexpr int64_t yearBefore = 1677672000;  // 2023-03-01 12:00:00 UTC

InsightsQueries queriesFor(std::optional<int64_t> start, std::optional<int64_t> end) {
    return InsightsQueries(start ? std::optional(utcSeconds(*start)) : std::nullopt,
                           end ? std::optional(utcSeconds(*end)) : std::nullopt);
}

const InsightsQueries june = queriesFor(periodStart, periodEnd);

// The summary of no runs: counts are 0, sums of nothing NULL.
const Row noRunsSummary = {num(0), null, null, null, null, num(0), num(0), num(0)};

// Runs that would show in every card: a typo that failed, its fix, and two more runs of the
// fix (slowest commands need three timed runs), one a second from `first` on.
std::vector<HistoryRun> typoAndFix(int64_t first, const std::string& session,
                                   std::optional<bool> deleted = std::nullopt) {
    std::vector<HistoryRun> runs = {
        {"gti status", first, 127, 1, session, 1, "/p", "h", "zsh", deleted}};
    for (int64_t i = 1; i <= 3; ++i) {
        runs.push_back({"git status", first + i, 0, 1, session, 1 + i, "/p", "h", "zsh", deleted});
    }
    return runs;
}

// One day of history in the June period: a typo fixed in session s1 (with a deleted run and a
// tombstone between the two that must not break the pair), an interrupted, a failed and a
// successful make, a run too long to count in durations and without a directory, a run of
// assignments only (no program), a session start, a run without a timestamp and a make of the
// year before. Also from the year before: runs at the limits of durations and of outcomes, for
// the statistics of one command.
void fillJune(DataService& service) {
    const std::string p = "/home/u/p";
    const std::string rust = "/home/u/rust";
    insert(service,
           {
               {"git status", june15, 0, 2, "s1", 1, p, "h1", "zsh"},
               {"gti status", june15 + 10, 127, 0, "s1", 2, p, "h1", "zsh"},
               {"gti statsu", june15 + 15, 1, 1, "s1", 9, p, "h1", "zsh", true},
               {"vim notes", june15 + 16, 0, 1, "s1", 10, p, "h1", "zsh"},
               {"git status", june15 + 20, 0, 4, "s1", 3, p, "h1", "zsh"},
               {"make", june15 + 30, 130, 50, "s1", 4, p, "h1", "zsh"},
               {"make", june15 + 40, 2, 100, "s1", 5, p, "h1", "zsh"},
               {"make", june15 + 50, 0, 120, "s1", 6, p, "h1", "zsh"},
               {"make ", june15 + 60, 0, 7200, "s2", 1, "", "h1", "fish"},
               {"A=1", june15 + 70, 0, 3, "s2", 6, p, "h1", "fish"},
               {"cargo build", june15 + 100, 101, 10, "s2", 2, rust, "h2", "fish", false},
               {"cargo build", june15 + 110, 0, 10, "s2", 3, rust, "h2", "fish", false},
               {"cargo build", june15 + 120, 0, 10, "s2", 4, rust, "h2", "fish", false},
               {"", june15 + 130, 1, 5, "s2", 5, rust, "h2", "fish"},
               {"ls", std::nullopt, std::nullopt, std::nullopt, "s3", 1, "", "h1", "bash"},
               {"make -j4", yearBefore, 0, std::nullopt, "s3", 2, "/home/u", "h1", "bash"},
               {"sleep 3600", yearBefore + 10, 0, 3600, "s4", 1, "/home/u", "h1", "bash"},
               {"sleep 3600", yearBefore + 20, 0, 3601, "s4", 2, "/home/u", "h1", "bash"},
               {"yes | head", yearBefore + 30, 141, 1, "s4", 3, "/home/u", "h1", "bash"},
               {"yes | head", yearBefore + 40, 146, 2, "s4", 4, "/tmp", "h2", "bash"},
               {"yes | head", yearBefore + 50, -1, 4, "s4", 5, "/home/u", "h1", "bash"},
               {"yes | head", yearBefore + 60, std::nullopt, 8, "s4", 6, "/home/u", "h1", "bash"},
               {"yes | head", 0, 0, std::nullopt, "s4", 7, "/home/u", "h1", "bash"},
           });
    service.deleteHistory(DataService::byCommands, {"vim notes"});
}

}  // namespace

// Of the eleven live runs of the period: 7 succeeded, 3 failed (127, 2, 101), 1 interrupted
// (130); 8 timed runs (not the interrupted make, not the run of 0 s, not the one of 7200 s)
// took 259 s.
TEST(InsightsQueries, EveryCardCountsTheLiveRunsOfItsPeriod) {
    ScopedTimeZone timeZone("UTC");
    TemporaryContainer container;
    DataService service;
    fillJune(service);

    EXPECT_EQ(run(service, june.summary()),
              (Rows{{num(11), num(7), num(3), num(1), num(259), num(8), num(6), num(2)}}));
    EXPECT_EQ(run(service, june.hourSlots()),
              (Rows{{text("2024-06-15 10"), num(11), num(7), num(3), num(1)}}));
    EXPECT_THAT(run(service, june.exitCodes()),
                UnorderedElementsAre(Row{num(127), num(1)}, Row{num(130), num(1)},
                                     Row{num(2), num(1)}, Row{num(101), num(1)}));
    // "make " is trimmed into "make"; ties on failures go to the command with more runs.
    EXPECT_EQ(run(service, june.mostFailed()), (Rows{{text("make"), num(1), num(4)},
                                                     {text("cargo build"), num(1), num(3)},
                                                     {text("gti status"), num(1), num(1)}}));
    // make has only two timed runs; git status two.
    EXPECT_EQ(run(service, june.slowest()),
              (Rows{{text("cargo build"), real(10), num(10), num(3)}}));
    // "A=1" has no program.
    EXPECT_THAT(run(service, june.programDays()),
                UnorderedElementsAre(Row{text("git"), text("2024-06-15"), num(2)},
                                     Row{text("gti"), text("2024-06-15"), num(1)},
                                     Row{text("make"), text("2024-06-15"), num(4)},
                                     Row{text("cargo"), text("2024-06-15"), num(3)}));
    EXPECT_EQ(run(service, june.timeByProgram()), (Rows{{text("make"), num(220), num(2)},
                                                        {text("cargo"), num(30), num(3)},
                                                        {text("git"), num(6), num(2)}}));
    // The make that failed is followed by a make (the same command): no correction.
    EXPECT_EQ(run(service, june.corrections()),
              (Rows{{text("gti status"), text("git status"), num(1)}}));
    EXPECT_EQ(run(service, june.topDirectories()),
              (Rows{{text("/home/u/p"), num(7)}, {text("/home/u/rust"), num(3)}}));
    EXPECT_EQ(run(service, june.hosts()), (Rows{{text("h1"), num(8)}, {text("h2"), num(3)}}));
    EXPECT_EQ(run(service, june.shells()), (Rows{{text("zsh"), num(6)}, {text("fish"), num(5)}}));
    // make ran the year before (as "make -j4"); cargo did not.
    EXPECT_EQ(run(service, *june.newTools()), (Rows{{text("cargo"), num(june15 + 100), num(3)}}));
}

TEST(InsightsQueries, CommandStatsCoverEveryRunOfExactlyOneCommand) {
    TemporaryContainer container;
    DataService service;
    fillJune(service);
    const struct {
        std::string command;
        Row stats;  // runs, succeeded, failed, interrupted, first, last, average, dirs, hosts
    } cases[] = {
        {"make",
         {num(3), num(1), num(1), num(1), num(june15 + 30), num(june15 + 50), real(110), num(1),
          num(1)}},
        {"git status",
         {num(2), num(2), num(0), num(0), num(june15), num(june15 + 20), real(3), num(1), num(1)}},
        // 3600 s still counts in durations; 3601 s no longer.
        {"sleep 3600",
         {num(2), num(2), num(0), num(0), num(yearBefore + 10), num(yearBefore + 20), real(3600),
          num(1), num(1)}},
        // 141 and 146 are interrupted (and not timed), -1 failed, a run without an exit code
        // is neither but timed; a run at second 0 is neither the first nor the last.
        {"yes | head",
         {num(5), num(1), num(1), num(2), num(yearBefore + 30), num(yearBefore + 60), real(6),
          num(2), num(2)}},
        // Too long to count in durations; no directory.
        {"make ",
         {num(1), num(1), num(0), num(0), num(june15 + 60), num(june15 + 60), null, num(0),
          num(1)}},
        // No timestamp, exit code or directory.
        {"ls", {num(1), null, null, null, null, null, null, num(0), num(1)}},
        // Deleted, tombstoned, never run.
        {"gti statsu", {num(0), null, null, null, null, null, null, num(0), num(0)}},
        {"vim notes", {num(0), null, null, null, null, null, null, num(0), num(0)}},
        {"nothing", {num(0), null, null, null, null, null, null, num(0), num(0)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(service, InsightsQueries::commandStats(c.command)), Rows{c.stats})
            << c.command;
    }
}

// Histories in which no run is both live and inside the period: every card is empty.
TEST(InsightsQueries, CardsIgnoreRunsThatAreNotLiveOrOutsideThePeriod) {
    ScopedTimeZone timeZone("UTC");
    const HistoryRun withoutTimestamp = {
        "ls", std::nullopt, 1, 1, "s0", 1, "/p", "h", "zsh",
    };
    const auto concat = [](std::vector<HistoryRun> runs, const std::vector<HistoryRun>& more) {
        runs.insert(runs.end(), more.begin(), more.end());
        return runs;
    };
    const struct {
        std::string name;
        std::vector<HistoryRun> runs;
        std::optional<int64_t> start;
        std::optional<int64_t> end;
    } cases[] = {
        {"empty history", {}, std::nullopt, std::nullopt},
        {"deleted runs, tombstones and session starts",
         concat(typoAndFix(june15, "s1", true),
                {{"vim notes", june15 + 5, 1, 5, "s1", 9, "/p", "h", "zsh"},
                 {"", june15 + 10, 1, 5, "s2", 1, "/p", "h", "zsh"},
                 {"", june15 + 20, 0, 5, "s3", 1, "/q", "h2", "bash"}}),
         std::nullopt, std::nullopt},
        {"runs before the start and from the end on",
         concat(concat(typoAndFix(periodStart - 4, "s1"), typoAndFix(periodEnd, "s2")),
                {withoutTimestamp}),
         periodStart, periodEnd},
        {"runs before the start", concat(typoAndFix(periodStart - 4, "s1"), {withoutTimestamp}),
         periodStart, std::nullopt},
        {"runs from the end on", concat(typoAndFix(periodEnd, "s2"), {withoutTimestamp}),
         std::nullopt, periodEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryContainer container;
        DataService service;
        insert(service, c.runs);
        // A tombstone, where a case has that run.
        service.deleteHistory(DataService::byCommands, {"vim notes"});
        const InsightsQueries queries = queriesFor(c.start, c.end);
        for (const InsightsCard card : allInsightsCards) {
            const auto query = queries.card(card);
            if (!query) {
                continue;
            }
            EXPECT_EQ(run(service, *query),
                      card == InsightsCard::summary ? Rows{noRunsSummary} : Rows{})
                << insightsCardName(card);
        }
    }
}

// A run a second before the start, at the start, a second before the end, at the end, at
// second 0 and without a timestamp; each its own program.
TEST(InsightsQueries, PeriodsHoldTheirFirstSecondButNotTheirEnd) {
    ScopedTimeZone timeZone("UTC");
    TemporaryContainer container;
    DataService service;
    insert(service, {
                        {"a", periodStart - 1, 0, 1, "s", 1, "/p", "h", "zsh"},
                        {"b", periodStart, 0, 1, "s", 2, "/p", "h", "zsh"},
                        {"c", periodEnd - 1, 0, 1, "s", 3, "/p", "h", "zsh"},
                        {"d", periodEnd, 0, 1, "s", 4, "/p", "h", "zsh"},
                        {"e", 0, 0, 1, "s", 5, "/p", "h", "zsh"},
                        {"f", std::nullopt, 0, 1, "s", 6, "/p", "h", "zsh"},
                    });
    const struct {
        std::optional<int64_t> start;
        std::optional<int64_t> end;
        int64_t commands;
        Row slots;     // hours with runs; never second 0 or a run without a timestamp
        Row programs;  // programs of the daily trends, likewise
    } cases[] = {
        {std::nullopt,
         std::nullopt,
         6,
         {text("2024-06-09 23"), text("2024-06-10 00"), text("2024-06-19 23"),
          text("2024-06-20 00")},
         {text("a"), text("b"), text("c"), text("d")}},
        {periodStart,
         std::nullopt,
         3,
         {text("2024-06-10 00"), text("2024-06-19 23"), text("2024-06-20 00")},
         {text("b"), text("c"), text("d")}},
        {std::nullopt,
         periodEnd,
         4,
         {text("2024-06-09 23"), text("2024-06-10 00"), text("2024-06-19 23")},
         {text("a"), text("b"), text("c")}},
        {periodStart,
         periodEnd,
         2,
         {text("2024-06-10 00"), text("2024-06-19 23")},
         {text("b"), text("c")}},
    };
    const auto sorted = [](Row cells) {
        std::sort(cells.begin(), cells.end(),
                  [](const auto& a, const auto& b) { return a.storage() < b.storage(); });
        return cells;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.value_or(-1));
        SCOPED_TRACE(c.end.value_or(-1));
        const InsightsQueries queries = queriesFor(c.start, c.end);
        EXPECT_EQ(run(service, queries.summary()).at(0).at(0), num(c.commands));
        EXPECT_EQ(sorted(firstCells(run(service, queries.hourSlots()))), c.slots);
        EXPECT_EQ(sorted(firstCells(run(service, queries.programDays()))), c.programs);
    }
}

TEST(InsightsQueries, CorrectionsPairAFailedRunWithTheNextRunOfItsSession) {
    TemporaryContainer container;
    DataService service;
    const int64_t t = june15;
    insert(service, {
                        // The same fix in two sessions counts twice.
                        {"gti status", t, 127, 1, "a", 1},
                        {"git status", t + 1, 0, 1, "a", 2},
                        {"gti status", t + 2, 127, 1, "b", 1},
                        {"git status", t + 3, 0, 1, "b", 2},
                        // Runs of one second go by their number in the shell's history: the
                        // fix was stored first.
                        {"make install", t + 4, 0, 1, "c", 3},
                        {"mkae", t + 4, 127, 1, "c", 2},
                        // A deleted run between a failure and its fix.
                        {"cd /nope", t + 5, 1, 0, "d", 1},
                        {"cd /tmp", t + 6, 0, 0, "d", 2, "", "", "", true},
                        {"cd /srv", t + 7, 0, 0, "d", 3},
                        // No corrections: the same command again; a next run that was
                        // interrupted; an interrupted run (not a failure) and the next; a
                        // failure that ends its session; runs without a session; a fix after
                        // the end of the period.
                        {"make", t + 8, 2, 1, "e", 1},
                        {"make", t + 9, 0, 1, "e", 2},
                        {"cat x", t + 10, 1, 0, "f", 1},
                        {"vim x", t + 11, 130, 0, "f", 2},
                        {"sleep 9", t + 12, 130, 9, "g", 1},
                        {"sleep 1", t + 13, 0, 1, "g", 2},
                        {"rm a", t + 14, 1, 0, "h", 1},
                        {"ls", t + 15, 0, 0, "i", 1},
                        {"gti log", t + 16, 1, 0, "", 1},
                        {"git log", t + 17, 0, 0, "", 2},
                        {"gti diff", periodEnd - 1, 1, 0, "j", 1},
                        {"git diff", periodEnd, 0, 0, "j", 2},
                    });
    const Rows corrections = run(service, june.corrections());
    EXPECT_THAT(corrections,
                UnorderedElementsAre(Row{text("gti status"), text("git status"), num(2)},
                                     Row{text("mkae"), text("make install"), num(1)},
                                     Row{text("cd /nope"), text("cd /srv"), num(1)}));
    ASSERT_FALSE(corrections.empty());
    EXPECT_EQ(corrections.front(), (Row{text("gti status"), text("git status"), num(2)}));
    EXPECT_THAT(run(service, queriesFor(periodStart, std::nullopt).corrections()),
                ::testing::Contains(Row{text("gti diff"), text("git diff"), num(1)}));
}

namespace {

// `count` runs of `command` ending with `exitCode`, one a second from `first` on.
std::vector<HistoryRun> repeated(const std::string& command, int64_t first, int count,
                                 int64_t exitCode = 0, std::optional<bool> deleted = std::nullopt) {
    std::vector<HistoryRun> runs;
    for (int i = 0; i < count; ++i) {
        runs.push_back(
            {command, first + i, exitCode, 1, "s", first + i, "/p", "h", "zsh", deleted});
    }
    return runs;
}

}  // namespace

TEST(InsightsQueries, NewToolsAreProgramsFirstUsedInThePeriod) {
    TemporaryContainer container;
    DataService service;
    const int64_t t = june15;
    const std::vector<std::vector<HistoryRun>> groups = {
        // The year before: make with arguments, a program whose name only starts with cargo,
        // and tig.
        repeated("make -j4", yearBefore, 1),
        repeated("cargo-watch", yearBefore + 60, 1),
        repeated("tig", yearBefore + 120, 1),
        // New: cargo (one of its runs failed) and bat (after an assignment).
        repeated("cargo build", t, 2),
        repeated("cargo test", t + 2, 1, 101),
        repeated("VAR=1 bat a", t + 50, 5),
        // Not new: used before; too few runs; no success; session starts; deleted runs.
        repeated("make", t + 10, 3),
        repeated("tig", t + 20, 3),
        repeated("rg x", t + 30, 2),
        repeated("fd y", t + 40, 3, 1),
        repeated("", t + 60, 3),
        repeated("zig build", t + 70, 3, 0, true),
        // Two runs in the period, two from its end on.
        repeated("nim c", t + 80, 2),
        repeated("nim c", periodEnd, 2),
    };
    for (const auto& runs : groups) {
        insert(service, runs);
    }
    const struct {
        std::optional<int64_t> start;
        std::optional<int64_t> end;
        Rows tools;
    } cases[] = {
        {periodStart,
         periodEnd,
         {{text("bat"), num(t + 50), num(5)}, {text("cargo"), num(t), num(3)}}},
        {periodStart,
         std::nullopt,
         {{text("bat"), num(t + 50), num(5)},
          {text("nim"), num(t + 80), num(4)},
          {text("cargo"), num(t), num(3)}}},
        // Nothing is new without history before the period.
        {yearBefore, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(service, *queriesFor(c.start, c.end).newTools()), c.tools)
            << c.start.value_or(-1) << " " << c.end.value_or(-1);
    }
}

// SQLite's 'localtime' gives the hours and days, so they must follow the process's zone, and
// the calendar that reads their texts must agree with it, or runs near midnight land on the
// wrong day.
TEST(InsightsQueries, LocalHoursAndDaysFollowTheTimeZone) {
    TemporaryContainer container;
    DataService service;
    // 01:30 UTC on the morning Berlin springs forward: the evening before in New York, half
    // past noon on Lord Howe.
    const int64_t instant = 1711848600;
    insert(service, {{"ls", instant, 0, 1, "s", 1, "/", "h", "zsh"}});
    const struct {
        std::string zone;
        std::string slot;
        std::string day;
        int dayOfMarch;
    } cases[] = {
        {"UTC", "2024-03-31 01", "2024-03-31", 31},
        {"America/New_York", "2024-03-30 21", "2024-03-30", 30},
        {"Europe/Berlin", "2024-03-31 03", "2024-03-31", 31},
        {"Australia/Lord_Howe", "2024-03-31 12", "2024-03-31", 31},
    };
    const InsightsQueries allTime(std::nullopt, std::nullopt);
    for (const auto& c : cases) {
        ScopedTimeZone timeZone(c.zone);
        const Calendar calendar = Calendar::current();
        const Date localMidnight = localTime(2024, 3, c.dayOfMarch);

        const Rows slots = run(service, allTime.hourSlots());
        EXPECT_EQ(slots, (Rows{{text(c.slot), num(1), num(1), num(0), num(0)}})) << c.zone;
        const auto parsedSlots = HourSlot::parse(slots, calendar);
        ASSERT_EQ(parsedSlots.size(), 1u) << c.zone;
        EXPECT_EQ(parsedSlots[0].day, localMidnight) << c.zone;

        const Rows days = run(service, allTime.programDays());
        EXPECT_EQ(days, (Rows{{text("ls"), text(c.day), num(1)}})) << c.zone;
        EXPECT_EQ(ProgramTrends::parse(days, calendar),
                  (std::vector<ProgramTrends::Entry>{{"ls", localMidnight, 1}}))
            << c.zone;
    }
}

// 25 programs: toolK fails K times with exit code K and succeeds once, every run taking K
// seconds, in a directory, host, shell and session of its own. The cards that list only
// their top entries keep those with the most (or the longest) runs.
TEST(InsightsQueries, ListsKeepOnlyTheirTopEntries) {
    ScopedTimeZone timeZone("UTC");
    TemporaryContainer container;
    DataService service;
    WriteTransaction transaction(service.database());
    // History before the period, so that programs can be new in it.
    insert(service, {{"old", yearBefore, 0, 1, "s", 1, "/old", "old", "old"}});
    int64_t second = june15;
    for (int k = 1; k <= 25; ++k) {
        const std::string n = std::to_string(k / 10) + std::to_string(k % 10);
        for (int i = 0; i <= k; ++i) {
            insert(service, {"tool" + n + " run", second++, i < k ? k : 0, k, "s" + n, i + 1,
                             "/d" + n, "h" + n, "sh" + n});
        }
    }
    transaction.commit();

    const struct {
        InsightsCard card;
        size_t entries;
        DatabaseValue first;
        DatabaseValue last;
    } cases[] = {
        {InsightsCard::exitCodes, 12, num(25), num(14)},
        {InsightsCard::mostFailed, 20, text("tool25 run"), text("tool06 run")},
        {InsightsCard::slowest, 20, text("tool25 run"), text("tool06 run")},
        {InsightsCard::timeByProgram, 8, text("tool25"), text("tool18")},
        {InsightsCard::topDirectories, 20, text("/d25"), text("/d06")},
        {InsightsCard::hosts, 8, text("h25"), text("h18")},
        {InsightsCard::shells, 8, text("sh25"), text("sh18")},
        {InsightsCard::newTools, 12, text("tool25"), text("tool14")},
    };
    for (const auto& c : cases) {
        const Rows rows = run(service, *june.card(c.card));
        ASSERT_EQ(rows.size(), c.entries) << insightsCardName(c.card);
        EXPECT_EQ(rows.front().at(0), c.first) << insightsCardName(c.card);
        EXPECT_EQ(rows.back().at(0), c.last) << insightsCardName(c.card);
    }
    // The daily trends of the ten most used programs, in no order.
    EXPECT_THAT(firstCells(run(service, june.programDays())),
                UnorderedElementsAre(text("tool16"), text("tool17"), text("tool18"), text("tool19"),
                                     text("tool20"), text("tool21"), text("tool22"), text("tool23"),
                                     text("tool24"), text("tool25")));
}

TEST(InsightsQueries, BoundsAreWholeSecondsAndNewToolsNeedAStart) {
    EXPECT_FALSE(queriesFor(std::nullopt, std::nullopt).newTools());
    // An end alone (no caller builds one, but the statements must still be whole).
    EXPECT_FALSE(queriesFor(std::nullopt, 1704067200).newTools());
    // Truncated toward zero.
    const InsightsQueries fractional(dateFromSecondsSince1970(1704067200.9),
                                     dateFromSecondsSince1970(-1.5));
    EXPECT_EQ(fractional.periodArguments(), (std::vector{num(1704067200), num(-1)}));
    // Every access builds the same statement afresh.
    EXPECT_EQ(fractional.summary(), fractional.summary());
}
