/*
 * Tests for the widget's activity loader, checked against rows written into a database in a
 * temporary container. WidgetDatabase builds that container, an environment and a DataService,
 * adds rows through the service and calls loadEntry through ShellActivitySource::shared. Each test
 * sets a time zone first, since day boundaries, the chart and the streak are computed in the
 * current calendar. Further tests cover the placeholder entry, a missing database, queries that
 * fail partway through, a read-only service and reloads running beside 50 recording processes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "KorvaneKit/insights/InsightsTestSupport.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/DatabaseError.h"
#include "KorvaneKit/storage/ShellCommand.h"
#include "KorvaneWidget/ShellActivityLoader.h"
#include "support/HistoryRow.h"
#include "support/Process.h"
#include "support/StandardErrorCapture.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using korvane::testing::occurrences;

namespace korvane {
namespace {

using testing::localTime;
using testing::ScopedEnvironment;
using testing::ScopedTimeZone;
using testing::StandardErrorCapture;
using testing::StoredRow;
using testing::TemporaryDirectory;
using Day = ShellActivityEntry::Day;

// Tests count how often this text appears in captured standard error to learn how many loads
// failed, so it has to match the loader's log line.
constexpr const char* failureMessage = "failed to load the widget's activity: ";

// A shared database in a container of its own, filled through the application's service.
class WidgetDatabase {
  public:
    // Members are initialised in declaration order, so folder_ exists before env_ takes its path
    // and env_ exists before service_ opens the database through it.
    WidgetDatabase() : env_(folder_.path()), service_(env_) {}

    // Each row gets a new id (r1, r2, ...), so identical commands at the same second stay separate
    // rows; std::nullopt stores a run with no exit code.
    void add(const std::string& command, Date when, std::optional<int64_t> exitCode = 0,
             int64_t deleted = 0) {
        insertRow(service_, StoredRow{.id = "r" + std::to_string(++rows_),
                                      .cmd = command,
                                      .timestamp = *unixSeconds(when),
                                      .exitCode = exitCode,
                                      .deleted = deleted});
    }
    // Reads through the same shared source the widget uses, with the current calendar, so the
    // result depends on the ScopedTimeZone in force.
    ShellActivityEntry load(Date now) {
        return loadEntry(now, Calendar::current(), ShellActivitySource::shared(env_));
    }
    Env& env() { return env_; }
    DataService& service() { return service_; }

  private:
    TemporaryDirectory folder_;
    InMemoryEnv env_;
    DataService service_;
    int rows_ = 0;
};

// Adds whole 24-hour spans rather than calendar days, so across a clock change the local hour
// moves by one.
Date daysFrom(Date date, int days) {
    return date + std::chrono::hours(24 * days);
}

class ShellActivityLoaderZoneTest : public ::testing::TestWithParam<std::string> {};

// Rows from today, yesterday, three days ago, two days ahead and earlier in the month test which
// rows reach today's summary and which reach the chart.
TEST_P(ShellActivityLoaderZoneTest, TodaysEntryFromTheSharedDatabase) {
    ScopedTimeZone zone(GetParam());
    WidgetDatabase database;
    const Date now = localTime(2024, 3, 20, 15, 0);
    const Date today = localTime(2024, 3, 20);
    for (int index = 0; index < 3; ++index) {
        database.add("git status", localTime(2024, 3, 20, 9, index));
    }
    database.add("make", localTime(2024, 3, 20, 10), 2);
    database.add("sleep 10", localTime(2024, 3, 20, 11), 130);
    database.add("rm -rf /", localTime(2024, 3, 20, 12), 0, 1);        // deleted
    database.add("", localTime(2024, 3, 20, 12));                      // session start
    database.add("git push", localTime(2024, 3, 22, 8));               // recorded in the future
    database.add("ls", localTime(2024, 3, 19, 23, 59), std::nullopt);  // yesterday
    database.add("ls", localTime(2024, 3, 19, 0, 0));
    database.add("make", localTime(2024, 3, 17, 12), 1);  // three days ago
    database.add("vim", localTime(2024, 3, 1, 12));       // before the week

    const ShellActivityEntry entry = database.load(now);

    EXPECT_EQ(entry.date, now);
    // totalSeconds and timedCommands are copied from the result itself, so only the counts are
    // checked here.
    EXPECT_EQ(entry.today, (InsightsSummary{.commands = 6,
                                            .succeeded = 4,
                                            .failed = 1,
                                            .interrupted = 1,
                                            .totalSeconds = entry.today.totalSeconds,
                                            .timedCommands = entry.today.timedCommands,
                                            .uniqueCommands = 4,
                                            .directories = 1}));
    // The expected chart starts six days before today and also holds the future-dated day 22 after
    // it, with no entry for the 21st; the row of 1 March appears nowhere.
    const std::vector<Day> days = {
        {localTime(2024, 3, 14), 0, 0},
        {localTime(2024, 3, 15), 0, 0},
        {localTime(2024, 3, 16), 0, 0},
        {localTime(2024, 3, 17), 0, 1},
        {localTime(2024, 3, 18), 0, 0},
        {localTime(2024, 3, 19), 1, 0, 1},  // the run without an exit code is neither
        {today, 3, 2},
        {localTime(2024, 3, 22), 1, 0},
    };
    EXPECT_EQ(entry.days, days);
    // Today and the 19th both have runs and the 18th has none, so the streak is 2.
    EXPECT_EQ(entry.streak, 2);
    // git wins with its three runs of git status.
    EXPECT_EQ(entry.topProgram, "git");
}

// The placeholder reads no database; its last day is the date's own day even on 31 March, which is
// 23 hours long in Berlin.
TEST_P(ShellActivityLoaderZoneTest, PlaceholderEndsOnTheDatesDay) {
    ScopedTimeZone zone(GetParam());
    const Date now = localTime(2024, 3, 31, 10);  // Berlin moves its clocks this night
    const ShellActivityEntry entry = ShellActivityEntry::placeholder(now, Calendar::current());
    EXPECT_EQ(entry.date, now);
    EXPECT_EQ(entry.today,
              (InsightsSummary{.commands = 214, .succeeded = 198, .failed = 12, .interrupted = 4}));
    EXPECT_EQ(entry.streak, 4);
    EXPECT_EQ(entry.topProgram, "git");
    const std::vector<Day> days = {
        {localTime(2024, 3, 25), 108, 12}, {localTime(2024, 3, 26), 189, 21},
        {localTime(2024, 3, 27), 0, 0},    {localTime(2024, 3, 28), 162, 18},
        {localTime(2024, 3, 29), 234, 26}, {localTime(2024, 3, 30), 135, 15},
        {localTime(2024, 3, 31), 192, 21},
    };
    EXPECT_EQ(entry.days, days);
}

// Each zone test runs once in UTC and once in Berlin.
INSTANTIATE_TEST_SUITE_P(Zones, ShellActivityLoaderZoneTest,
                         ::testing::Values("UTC", "Europe/Berlin"));

TEST(ShellActivityLoaderTest, Streaks) {
    ScopedTimeZone zone("Europe/Berlin");
    const Date now = localTime(2024, 6, 10, 12);
    struct Case {
        const char* name;
        std::vector<int> activeDaysAgo;
        int64_t streak;
    };
    std::vector<int> hundred;
    for (int day = 0; day < 100; ++day) {
        hundred.push_back(day);
    }
    // For {1, 2, 3, 5}, today has no run, so counting starts at yesterday and stops at the gap on
    // day 4: a streak of 3. For {2, 3}, neither today nor yesterday is active, so it is 0.
    const Case cases[] = {
        {"nothing yet today counts from yesterday", {1, 2, 3, 5}, 3},
        {"a hundred active days", hundred, 61},
        {"only yesterday and the day before", {1, 2}, 2},
        {"nothing today or yesterday", {2, 3}, 0},
        {"today alone", {0}, 1},
    };
    for (const Case& testCase : cases) {
        // A fresh database for each case keeps one case's rows out of the next.
        WidgetDatabase database;
        for (const int ago : testCase.activeDaysAgo) {
            // The 11:00 starting hour keeps each run inside its own day even when daysFrom crosses
            // the clock change of 31 March and lands an hour off.
            database.add("ls", daysFrom(localTime(2024, 6, 10, 11), -ago));
        }
        const ShellActivityEntry entry = database.load(now);
        EXPECT_EQ(entry.streak, testCase.streak) << testCase.name;
        ASSERT_EQ(entry.days.size(), 7u) << testCase.name;
        EXPECT_EQ(entry.days.back().day, localTime(2024, 6, 10)) << testCase.name;
    }
}

// In Santiago the clocks went from 00:00 to 01:00 on 2024-09-08: on that day the chart still
// shows the whole week, whose first day began at midnight.
TEST(ShellActivityLoaderTest, WeekOnADayWhoseMidnightWasSkipped) {
    // The first day of the week begins at 00:00 on 2 September, while the last begins at 01:00,
    // the first hour that 8 September had.
    ScopedTimeZone zone("America/Santiago");
    WidgetDatabase database;
    database.add("make", localTime(2024, 9, 2, 0, 30));
    database.add("ls", localTime(2024, 9, 8, 9));
    const ShellActivityEntry entry = database.load(localTime(2024, 9, 8, 12));
    ASSERT_EQ(entry.days.size(), 7u);
    EXPECT_EQ(entry.days.front(), (Day{localTime(2024, 9, 2), 1, 0}));
    EXPECT_EQ(entry.days.back(), (Day{localTime(2024, 9, 8, 1), 1, 0}));
    EXPECT_EQ(entry.today.commands, 1);
}

TEST(ShellActivityLoaderTest, QuietDayHasNoProgramAndEmptyToday) {
    ScopedTimeZone zone("UTC");
    WidgetDatabase database;
    database.add("ls", localTime(2024, 6, 9, 11));
    // Five seconds past midnight, yesterday's run still keeps the streak at 1 while today stays
    // empty.
    const ShellActivityEntry entry = database.load(localTime(2024, 6, 10, 0, 0, 5));
    EXPECT_EQ(entry.today, InsightsSummary{});
    EXPECT_EQ(entry.topProgram, std::nullopt);
    EXPECT_EQ(entry.days.back(), (Day{localTime(2024, 6, 10), 0, 0}));
    EXPECT_EQ(entry.streak, 1);
}

TEST(ShellActivityLoaderTest, AssignmentsOnlyMakeTheEmptyProgramWord) {
    ScopedTimeZone zone("UTC");
    WidgetDatabase database;
    const Date now = localTime(2024, 6, 10, 12);
    database.add("ls", localTime(2024, 6, 10, 9));
    database.add("ls -l", localTime(2024, 6, 10, 9));
    database.add("A=1", localTime(2024, 6, 10, 10));
    database.add("A=1 B=2", localTime(2024, 6, 12, 10));  // future-dated still counts
    database.add("A=2", localTime(2024, 6, 13, 10));
    database.add("git log", localTime(2024, 6, 9, 9));
    database.add("git log", localTime(2024, 6, 9, 9));
    database.add("git log", localTime(2024, 6, 9, 9));
    // The git log runs are from yesterday and, as the quiet-day test shows, do not count; the
    // three assignment-only runs, two of them future-dated, outnumber the two ls runs.
    EXPECT_EQ(database.load(now).topProgram, "");
}

// Today's history of 40 runs of a command of a million characters in one word of letters,
// flags and marks: every run counts, and the program word is read from the command's beginning
// only, whole characters.
TEST(ShellActivityLoaderTest, RunsOfAMillionCharacterWordGiveTheWordsBeginning) {
    ScopedTimeZone zone("UTC");
    WidgetDatabase database;
    std::string word;
    while (word.size() < 1'000'000) {
        // Each piece mixes 2-byte, 4-byte, 1-byte and combining sequences (13 bytes), so a cut at
        // exactly examinedBytes can fall inside a character.
        word += "\u00E9\U0001F1E9\U0001F1EAe\u0301";
    }
    for (int run = 0; run < 40; ++run) {
        database.add(word + " --all", localTime(2024, 6, 10, 9));
    }
    const ShellActivityEntry entry = database.load(localTime(2024, 6, 10, 12));
    EXPECT_EQ(entry.today.commands, 40);
    ASSERT_TRUE(entry.topProgram);
    // The program word may be trimmed back by up to 15 bytes to end on a whole character, but
    // never runs past examinedBytes.
    EXPECT_LE(entry.topProgram->size(), ShellCommand::examinedBytes);
    EXPECT_GT(entry.topProgram->size(), ShellCommand::examinedBytes - 16);
    EXPECT_EQ(*entry.topProgram, word.substr(0, entry.topProgram->size()));
}

TEST(ShellActivityLoaderTest, MissingDatabaseGivesTheEmptyEntryAndCreatesNothing) {
    // Lets the log lines reach standard error, where StandardErrorCapture can count them.
    ScopedEnvironment logToStderr("KORVANE_LOG_STDERR", "1");
    TemporaryDirectory container;
    InMemoryEnv env(container.path());
    const Date now = localTime(2024, 6, 10, 12);
    StandardErrorCapture log;
    const ShellActivityEntry entry =
        loadEntry(now, Calendar::current(), ShellActivitySource::shared(env));
    EXPECT_EQ(entry, ShellActivityEntry::empty(now));
    EXPECT_EQ(occurrences(log.text(), failureMessage), 1u) << log.text();
    // Loading must not create the container's folder when no database exists.
    EXPECT_FALSE(std::filesystem::exists(container.path() / "Korvane"));
}

TEST(ShellActivityLoaderTest, FailingQueriesKeepWhatWasRead) {
    ScopedEnvironment logToStderr("KORVANE_LOG_STDERR", "1");
    ScopedTimeZone zone("UTC");
    WidgetDatabase database;
    const Date now = localTime(2024, 6, 10, 12);
    database.add("ls", localTime(2024, 6, 10, 9));
    database.add("ls", localTime(2024, 6, 9, 9));
    // The real queries, with the one whose text holds `failing` refused.
    const auto sourceFailing = [&](std::string failing) {
        ShellActivitySource source = ShellActivitySource::shared(database.env());
        source.query = [failing, real = source.query](DataService& service, const std::string& sql,
                                                      const std::vector<DatabaseValue>& arguments,
                                                      std::stop_token stop) {
            if (sql.find(failing) != std::string::npos) {
                throw DatabaseError::sqliteError(1, "refused for the test");
            }
            return real(service, sql, arguments, stop);
        };
        return source;
    };

    StandardErrorCapture log;
    const ShellActivityEntry slotsFailed =
        loadEntry(now, Calendar::current(), sourceFailing("'hourSlots'"));
    EXPECT_EQ(slotsFailed.today.commands, 1);
    EXPECT_TRUE(slotsFailed.days.empty());
    EXPECT_EQ(slotsFailed.streak, 0);
    EXPECT_EQ(slotsFailed.topProgram, std::nullopt);

    const ShellActivityEntry programFailed =
        loadEntry(now, Calendar::current(), sourceFailing("korvane_program"));
    // Only the program is lost here; the chart and the streak of today and yesterday (2) survive.
    // Both failed loads are logged once each.
    EXPECT_EQ(programFailed.today.commands, 1);
    EXPECT_EQ(programFailed.days.size(), 7u);
    EXPECT_EQ(programFailed.streak, 2);
    EXPECT_EQ(programFailed.topProgram, std::nullopt);
    EXPECT_EQ(occurrences(log.text(), failureMessage), 2u) << log.text();
}

TEST(ShellActivityLoaderTest, ReadOnlyServiceRefusesWrites) {
    WidgetDatabase database;
    database.add("ls", localTime(2024, 6, 10, 9));
    // The read-only service refuses INSERT and DELETE with DatabaseError but still answers SELECT,
    // and the writer sees no setting x afterwards.
    const auto reader = DataService::readOnly(database.env());
    EXPECT_THROW(reader->execute("INSERT INTO settings (key, number) VALUES ('x', 1)"),
                 DatabaseError);
    EXPECT_THROW(reader->execute("DELETE FROM history"), DatabaseError);
    EXPECT_EQ(reader->execute("SELECT count(*) FROM history").rows[0][0].number(), 1);
    EXPECT_EQ(database.service().getSettingNumber("x"), std::nullopt);
}

TEST(ShellActivityLoaderTest, ReloadingBesideRecordingShellsLosesNothing) {
    TemporaryDirectory container;
    // Child processes inherit this variable, so every recorder writes into the same container the
    // reloader reads.
    ScopedEnvironment containerVariable("KORVANE_CONTAINER", container.path().string());
    InMemoryEnv env(container.path());
    { DataService create(env); }
    constexpr int shells = 50;
    std::atomic<bool> recording = true;
    std::atomic<int> loads = 0;
    // Reloads without pause until every recorder has finished, so the loads overlap the writes.
    std::thread reloader([&] {
        while (recording) {
            loadEntry(dateNow(), Calendar::current(), ShellActivitySource::shared(env));
            ++loads;
        }
    });
    std::vector<std::thread> recorders;
    std::atomic<int> failures = 0;
    for (int shell = 0; shell < shells; ++shell) {
        // shell is captured by value because the loop variable changes before the thread reads it.
        recorders.emplace_back([&, shell] {
            const auto result =
                testing::runKovo({"record", "--shell", "zsh", "--session",
                                  "widget-" + std::to_string(shell), "--exit-code", "0"},
                                 {.standardInput = "echo shell " + std::to_string(shell) + "\n"});
            if (result.status != 0) {
                ++failures;
            }
        });
    }
    for (auto& recorder : recorders) {
        recorder.join();
    }
    // Cleared only after all recorders have joined; loads above zero shows that at least one
    // reload ran.
    recording = false;
    reloader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(loads, 0);
    DataService check(env);
    // Every one of the 50 commands has to be stored, and a final load has to count all of them as
    // today's.
    EXPECT_EQ(check.execute("SELECT count(*) FROM history WHERE cmd LIKE 'echo shell %'")
                  .rows[0][0]
                  .number(),
              shells);
    EXPECT_EQ(
        loadEntry(dateNow(), Calendar::current(), ShellActivitySource::shared(env)).today.commands,
        shells);
}

}  // namespace
}  // namespace korvane
