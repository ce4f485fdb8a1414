/*
 * Runs InsightsSnapshotLoader over a database in a temporary container, written through one
 * DataService and read through separate TestService connections. One test renders a whole snapshot
 * and compares it with a JSON fixture. Another checks that spreading the cards over several
 * connections gives the result of one. Others check that runs dated after now count only in all
 * time, and that a failing query empties only its own cards. The last checks that a stop request
 * ends a load with CancellationError while each connection stays usable.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <thread>

#include "HistoryRows.h"
#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/InsightsSnapshotLoader.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"
#include "SnapshotJson.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// A statistics service on the shared database that a test can hold busy or cripple.
class TestService : public DataService {
  public:
    // Each TestService opens its own Database on the application database path, so it is a
    // connection apart from the one the history was written through.
    TestService() : DataService(open(), false) {}

    // The returned hold keeps this connection busy until it is unlocked; the stop test uses it to
    // make the load's queries wait.
    Database::Hold hold() { return database().hold(); }
    // Takes away the tally the cards that count runs by their values are read from.
    void removeTally() { sqlite3_drop_modules(database().connection().handle(), nullptr); }

  private:
    // The database is opened before DataService takes ownership of it.
    static std::unique_ptr<Database> open() {
        auto database = std::make_unique<Database>(DataService::applicationDatabasePath(), false);
        database->openDatabase();
        return database;
    }
};

// mktime reads the process's current zone, so this gives a Berlin time only under a Berlin
// ScopedTimeZone; under another zone the same fields give that zone's time.
int64_t berlin(int month, int day, int hour, int minute = 0, int second = 0) {
    return *unixSeconds(localTime(2024, month, day, hour, minute, second));
}

// A few weeks of one person's history in Berlin: typos and fixes, a build tool taken up in
// the period, runs near midnight and at the period's first second, an imported run without
// an exit code, a tombstone, and history from before the period.
void fillSmallHistory(DataService& service) {
    const std::string app = "/home/alex/src/app";
    // The run with no exit code and no duration is the imported one, and the extra true on
    // "secret" marks the tombstone. All nineteen rows still land in the history table, as the stop
    // test's count shows.
    const Run runs[] = {
        {"ls", berlin(4, 1, 10), 0, 0, "s2", 1, "/srv", "linux-box", "bash"},
        {"git status", berlin(5, 21, 23, 59, 59), 0, 1, "s1", 1, app, "mac", "zsh"},
        {"git status", berlin(5, 22, 0), 0, 1, "s1", 2, app, "mac", "zsh"},
        {"gti status", berlin(6, 18, 9), 127, 0, "s1", 3, app, "mac", "zsh"},
        {"git status", berlin(6, 18, 9, 0, 5), 0, 1, "s1", 4, app, "mac", "zsh"},
        {"make", berlin(6, 18, 9, 1), 2, 30, "s1", 5, app, "mac", "zsh"},
        {"make -j8", berlin(6, 18, 9, 2), 0, 40, "s1", 6, app, "mac", "zsh"},
        {"rm build", berlin(6, 18, 9, 3), 1, 0, "s1", 7, app, "mac", "zsh"},
        {"cd ..", berlin(6, 18, 9, 4), 0, 0, "s1", 8, app, "mac", "zsh"},
        {"cargo build", berlin(6, 19, 0, 30), 101, 5, "s1", 9, app, "mac", "zsh"},
        {"cargo build", berlin(6, 19, 10), 0, 12, "s1", 10, app, "mac", "zsh"},
        {"cargo test", berlin(6, 19, 10, 5), 0, 20, "s1", 11, app, "mac", "zsh"},
        {"make -j8", berlin(6, 19, 11), 0, 44, "s1", 12, app, "mac", "zsh"},
        {"cargo test", berlin(6, 20, 8), 130, 3, "s1", 13, app, "mac", "zsh"},
        {"make -j8", berlin(6, 20, 9), 0, 50, "s1", 14, app, "mac", "zsh"},
        {"docker ps", berlin(6, 20, 12), std::nullopt, std::nullopt, "s2", 2, "/srv", "linux-box",
         "bash"},
        {"ls /srv", berlin(6, 20, 12, 1), 0, 0, "s2", 3, "/srv", "linux-box", "bash"},
        {"secret", berlin(6, 20, 12, 2), 0, 0, "s2", 4, "/srv", "linux-box", "bash", true},
        {"VAR=1 cargo build", berlin(6, 20, 13), 0, 9, "s2", 5, "/srv", "linux-box", "bash"},
    };
    // Each run is written through the service passed in.
    for (const auto& run : runs) {
        insert(service, run);
    }
}

std::filesystem::path expectedSnapshotPath() {
    // The fixture directory comes from the build through KORVANE_FIXTURES_DIR.
    return std::filesystem::path(KORVANE_FIXTURES_DIR) / "insights" / "snapshot-last30days.json";
}

}  // namespace

// The whole snapshot of the last 30 days, seen on 20 June 2024 at 18:00 in Berlin. Set
// KORVANE_UPDATE_EXPECTED=1 to write the current rendering as the new expectation.
TEST(InsightsSnapshot, SmallHistoryMatchesItsExpectedRendering) {
    // The zone is set first because fillSmallHistory and localTime both go through mktime.
    ScopedTimeZone timeZone("Europe/Berlin");
    TemporaryContainer container;
    DataService main;
    fillSmallHistory(main);
    TestService first;
    TestService second;
    // With two connections the loader splits its queries between them.
    const InsightsSnapshotLoader loader({&first, &second});
    const auto snapshot =
        loader.load(InsightsPeriod::last30Days, localTime(2024, 6, 20, 18),
                    Calendar::gregorian("Europe/Berlin", "en_US"), std::stop_token());
    const Json rendered = snapshotJson(snapshot);
    // The expectation is written before it is read back, so a run with the variable set always
    // passes; only a later run without it tests anything.
    if (const char* update = std::getenv("KORVANE_UPDATE_EXPECTED"); update && *update == '1') {
        std::filesystem::create_directories(expectedSnapshotPath().parent_path());
        std::ofstream(expectedSnapshotPath()) << rendered.dump(2) << "\n";
    }
    std::ifstream file(expectedSnapshotPath());
    ASSERT_TRUE(file) << expectedSnapshotPath();
    const Json expected = Json::parse(file);
    // The rendered JSON is printed on a mismatch so the difference can be seen.
    EXPECT_EQ(rendered, expected) << rendered.dump(2);
}

// Several connections give the snapshot of one connection, for every kind of period.
TEST(InsightsSnapshot, ConcurrentConnectionsGiveTheSequentialResult) {
    ScopedTimeZone timeZone("America/New_York");
    TemporaryContainer container;
    DataService main;
    fillSmallHistory(main);
    // And a few thousand varied runs over two years.
    main.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO history (id, histId, cmd, timestamp, pwd, sessionId, host, exitCode, "
        "elapsed, shell) SELECT 'gen-' || i, i, "
        "CASE i % 7 WHEN 0 THEN 'git status' WHEN 1 THEN 'gti status' WHEN 2 THEN 'make' "
        "WHEN 3 THEN 'make test' WHEN 4 THEN 'ls -la' WHEN 5 THEN 'npm run build' "
        "ELSE 'tool' || (i % 13) || ' run' END, "
        "1672531200 + i * 23011, '/p' || (i % 5), 's' || (i % 3), 'h' || (i % 2), "
        "CASE WHEN i % 11 = 0 THEN 130 WHEN i % 7 = 1 THEN 127 WHEN i % 5 = 0 THEN 1 ELSE 0 END, "
        "i % 50, 'zsh' FROM n");
    const Calendar calendar = Calendar::current();
    const Date now = localTime(2024, 3, 10, 12);
    // Connection a serves both loaders: alone in one, alongside b and c in the other.
    TestService a, b, c;
    const InsightsSnapshotLoader one({&a});
    const InsightsSnapshotLoader three({&a, &b, &c});
    for (const auto& period :
         {InsightsPeriod::allTime, InsightsPeriod::last30Days, InsightsPeriod::last90Days,
          InsightsPeriod::lastYear, InsightsPeriod::year(2023)}) {
        const auto sequential = one.load(period, now, calendar, std::stop_token());
        const auto concurrent = three.load(period, now, calendar, std::stop_token());
        EXPECT_EQ(concurrent, sequential) << period.rawValue();
        // Every period except all time has a new-tools card.
        EXPECT_EQ(sequential.newTools.has_value(), period != InsightsPeriod::allTime);
        EXPECT_TRUE(sequential.corrections && sequential.programs && sequential.activity);
        EXPECT_GT(sequential.summary->commands, 0) << period.rawValue();
    }
}

// Runs dated after today (a clock set ahead) count in all time only: every other period, a
// year after today too, leaves them out of every card alike.
TEST(InsightsSnapshot, RunsDatedAfterTodayCountInAllTimeOnly) {
    ScopedTimeZone timeZone("UTC");
    TemporaryContainer container;
    DataService main;
    const int64_t now = 1781611200;  // 2026-06-16 12:00
    // Thirteen runs an hour apart, the last at now, so all of them fall in each bounded period
    // that holds today.
    for (int index = 0; index < 13; ++index) {
        insert(main, korvane::testing::Run{"git status", now - index * 3600, 0, 1, "s1", index,
                                           "/p", "h", "zsh"});
    }
    // Two runs far after now, in a later year.
    const int64_t ahead = 4102488000;  // 2100-01-01 12:00
    insert(main, korvane::testing::Run{"git push", ahead, 0, 1, "s1", 20, "/p", "h", "zsh"});
    insert(main, korvane::testing::Run{"git push", ahead + 60, 0, 1, "s1", 21, "/p", "h", "zsh"});
    TestService service;
    const InsightsSnapshotLoader loader({&service});
    const auto load = [&](const InsightsPeriod& period) {
        return loader.load(period, utcSeconds(now), Calendar::gregorian("UTC"), std::stop_token());
    };
    // Sums the activity chart's buckets, which must match the summary's count.
    const auto barTotal = [](const InsightsSnapshot& snapshot) {
        int64_t total = 0;
        for (const auto& bucket : snapshot.activity->buckets) {
            total += bucket.total();
        }
        return total;
    };
    // Thirteen runs in the rolling period and the current year. None in the year holding the later
    // runs, since its part after today is left out. In all time, 13 + 2 = 15.
    for (const auto& [period, commands] : {std::pair{InsightsPeriod::last90Days, 13},
                                           {InsightsPeriod::year(2026), 13},
                                           {InsightsPeriod::year(2100), 0},
                                           {InsightsPeriod::allTime, 15}}) {
        const auto snapshot = load(period);
        EXPECT_EQ(snapshot.summary->commands, commands) << period.rawValue();
        EXPECT_EQ(barTotal(snapshot), commands) << period.rawValue();
        // The per-program totals must add up to the same count.
        int64_t programs = 0;
        for (const auto& program : snapshot.programs->programs) {
            programs += program.total;
        }
        EXPECT_EQ(programs, commands) << period.rawValue();
    }
}

TEST(InsightsSnapshot, FailedQueryLeavesOnlyItsCardEmpty) {
    TemporaryContainer container;
    DataService main;
    fillSmallHistory(main);
    TestService crippled;
    // Removing the tally before the load makes every tally-based query fail on this, the only
    // connection.
    crippled.removeTally();
    const auto snapshot = InsightsSnapshotLoader({&crippled})
                              .load(InsightsPeriod::lastYear, localTime(2024, 6, 20, 18),
                                    Calendar::current(), std::stop_token());
    // Each failed card is left empty instead of failing the whole snapshot.
    EXPECT_FALSE(snapshot.summary || snapshot.exitCodes || snapshot.mostFailed ||
                 snapshot.slowest || snapshot.programs || snapshot.timeByProgram ||
                 snapshot.topDirectories || snapshot.hosts || snapshot.shells ||
                 snapshot.newTools || snapshot.activity);
    // Corrections still load, with two entries from the small history.
    ASSERT_TRUE(snapshot.corrections);
    EXPECT_EQ(snapshot.corrections->size(), 2u);
}

// Every connection is busy when the stop comes: the load ends with CancellationError and
// each connection serves the next query.
TEST(InsightsSnapshot, StopEndsEveryQuery) {
    TemporaryContainer container;
    DataService main;
    fillSmallHistory(main);
    TestService a, b;
    const InsightsSnapshotLoader loader({&a, &b});
    std::stop_source stop;
    std::exception_ptr failure;
    {
        // Holding both connections first makes every query of the load wait, so the stop comes
        // while all of them are pending.
        auto holdA = a.hold();
        auto holdB = b.hold();
        // The load runs on its own thread and records whatever it throws. The jthread is joined
        // when the block ends, so failure is set before it is checked.
        std::jthread load([&] {
            try {
                loader.load(InsightsPeriod::allTime, localTime(2024, 6, 20, 18),
                            Calendar::current(), stop.get_token());
            } catch (...) {
                failure = std::current_exception();
            }
        });
        // Stop is requested before the holds are released.
        stop.request_stop();
        holdA.unlock();
        holdB.unlock();
    }
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), CancellationError);
    // Each connection still answers afterwards: the table holds all nineteen written rows, the
    // tombstone among them.
    for (TestService* service : {&a, &b}) {
        EXPECT_EQ(service->execute("SELECT COUNT(*) FROM history").rows.at(0).at(0).number(), 19);
    }

    // A token that is already stopped ends the load with CancellationError too.
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(loader.load(InsightsPeriod::last30Days, localTime(2024, 6, 20, 18),
                             Calendar::current(), early.get_token()),
                 CancellationError);
}
