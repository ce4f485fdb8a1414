// The indexed statements of the statistics against the plain ones they replace: the same rows
// in the same order for every card and period, in zones with odd offsets and clock changes at
// midnight, as the history grows, loses rows and takes in older imported ones.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "HistoryRows.h"
#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsCard.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/ImportBatch.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

using Rows = std::vector<std::vector<DatabaseValue>>;

// 2024-12-31 12:00:00 UTC: the statistics are seen from here.
constexpr int64_t now = 1735646400;
constexpr int64_t day = 86'400;

// Commands that collide once trimmed, tie on counts, hold no program, or are empty.
const std::vector<std::string> commands = {
    "git status", "git status ", " git status", "gti status", "make",
    "make ",      "make -j8",    "cargo build", "cargo test", "A=1",
    "A=1 make",   "ls",          "ls -la",      "vim notes",  "",
    "docker ps",  "sleep 1",     "yes | head",  "npm test",   "ssh box"};
const std::vector<std::optional<int64_t>> exitCodes = {0,   0,   0,   1,  2,           127,
                                                       130, 141, 146, -1, std::nullopt};
const std::vector<std::optional<int64_t>> durations = {0,    1,    2,    5,           40,
                                                       3600, 3601, 7200, std::nullopt};
const std::vector<std::string> directories = {"/home/u", "/home/u/src", "/tmp", ""};
const std::vector<std::string> hosts = {"laptop", "desktop", "build-01", ""};
const std::vector<std::string> shells = {"zsh", "bash", "fish", ""};

template <typename Value>
const Value& pick(std::mt19937& random, const std::vector<Value>& values) {
    return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
}

// Runs spread over three years before `now`, many of them at local midnights and around the
// clock changes of the zones under test, with every kind of outcome, duration and deletion
// mark; a few without a time or at time 0.
std::vector<Run> variedRuns(uint32_t seed, int count, int64_t newest) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> anyTime(newest - 3 * 365 * day, newest);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<Run> runs;
    for (int i = 0; i < count; ++i) {
        std::optional<int64_t> timestamp = anyTime(random);
        const int roll = percent(random);
        if (roll < 20) {
            // Near a UTC quarter hour, where local midnights of every zone here fall.
            *timestamp -= *timestamp % 900;
            *timestamp += std::uniform_int_distribution<int64_t>(-2, 2)(random);
        } else if (roll == 20) {
            timestamp = std::nullopt;
        } else if (roll == 21) {
            timestamp = 0;
        }
        const int deletion = percent(random);
        runs.push_back({pick(random, commands), timestamp, pick(random, exitCodes),
                        pick(random, durations), "s" + std::to_string(percent(random) % 12), i,
                        pick(random, directories), pick(random, hosts), pick(random, shells),
                        deletion < 5    ? std::optional(true)
                        : deletion < 50 ? std::optional(false)
                                        : std::nullopt});
    }
    return runs;
}

// Older runs as an import stores them, before the oldest of the history.
void importOlderRuns(DataService& service) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> anyTime(now - 5 * 365 * day, now - 3 * 365 * day);
    ImportBatch batch(service, std::chrono::milliseconds(0));
    for (int i = 0; i < 300; ++i) {
        batch.add(HistoryItem::recorded(pick(random, commands), pick(random, shells), "import",
                                        i + 1, utcSeconds(anyTime(random)),
                                        std::uniform_int_distribution<int64_t>(0, 9000)(random),
                                        pick(random, exitCodes), pick(random, directories),
                                        pick(random, directories), "u", pick(random, hosts)));
    }
    batch.finish();
}

// Rows changed after the quarter-hour counts exist, the way any writer of the file may change
// them: moved in time (to another quarter, far into the future, out of range, to a text or no
// time), outcomes and durations changed, tombstoned and brought back, renamed, emptied,
// upserted and removed outright.
void changeRowsInPlace(DataService& service) {
    for (const char* sql : {
             "UPDATE history SET timestamp = timestamp + 1800 WHERE histId % 11 = 0",
             "UPDATE history SET timestamp = timestamp - 3 WHERE histId % 11 = 1",
             "UPDATE history SET exitCode = CASE histId % 3 WHEN 0 THEN NULL WHEN 1 THEN 130 "
             "ELSE 0 END WHERE histId % 13 = 0",
             "UPDATE history SET deleted = 1 WHERE histId % 19 = 0",
             "UPDATE history SET deleted = 0 WHERE deleted = 1 AND histId % 2 = 0",
             "UPDATE history SET cmd = CASE histId % 2 WHEN 0 THEN 'renamed' ELSE '' END "
             "WHERE histId % 29 = 0",
             "UPDATE history SET cmd = 'make' WHERE cmd = ''",
             "UPDATE history SET timestamp = NULL WHERE histId % 41 = 0",
             "UPDATE history SET timestamp = 253402300800 + histId WHERE histId % 43 = 0",
             "UPDATE history SET timestamp = 'yesterday' WHERE histId % 47 = 0",
             "UPDATE history SET timestamp = 4102444800 + histId WHERE histId % 61 = 0",
             "UPDATE history SET elapsed = CASE histId % 3 WHEN 0 THEN NULL WHEN 1 THEN 3600 "
             "ELSE 12 END WHERE histId % 17 = 2",
             "UPDATE history SET timestamp = timestamp + 0.5 WHERE histId % 53 = 0",
             "INSERT INTO history (id, cmd, timestamp, exitCode, deleted)\n"
             "SELECT id, 'upserted ' || histId, timestamp - 7200, 1, NULL FROM history "
             "WHERE histId % 37 = 0\n"
             "ON CONFLICT (id) DO UPDATE SET cmd = excluded.cmd, timestamp = excluded.timestamp, "
             "exitCode = excluded.exitCode, deleted = excluded.deleted",
             "DELETE FROM history WHERE histId % 31 = 0",
             // Enough runs to be among the slowest, but too few of them timed.
             "INSERT INTO history (id, cmd, timestamp, exitCode, elapsed) VALUES "
             "('rare-1', 'rarely timed', 1735000000, 0, 3000), "
             "('rare-2', 'rarely timed', 1735000100, 0, 3000), "
             "('rare-3', 'rarely timed', 1735000200, 0, NULL), "
             "('rare-4', 'rarely timed', 1735000300, 130, 3000)",
             // Runs of one session at the same second with the same shell id or none.
             "UPDATE history SET timestamp = 1700000000, histId = 5 WHERE histId % 59 = 0",
             "UPDATE history SET histId = NULL WHERE histId % 23 = 0",
             "UPDATE history SET timestamp = NULL, histId = NULL WHERE histId % 67 = 0",
         }) {
        service.execute(sql);
    }
}

Rows run(DataService& service, const InsightsQuery& query) {
    return service.query(query.sql, query.arguments, std::stop_token()).rows;
}

// The history as the plain statements were written for: a copy of the file without the
// live-row indexes, so that they also run with the plans they had, ties in their order.
class PlainCopy {
  public:
    PlainCopy(DataService& service, const std::filesystem::path& path) : database_(path, false) {
        std::filesystem::remove(path);
        service.execute("VACUUM INTO ?", {DatabaseValue::fromString(path.string())});
        database_.openDatabase();
        for (const char* index :
             {"history_live_cmd", "history_live_pwd", "history_live_host", "history_live_shell",
              "history_live_session", "history_live_failure"}) {
            database_.execute(std::string("DROP INDEX ") + index);
        }
    }

    Rows run(const InsightsQuery& query) {
        return database_.execute(query.sql, query.arguments).rows;
    }

  private:
    Database database_;
};

// Every card of every period, indexed against plain, in the process's current zone.
void expectSameResults(DataService& service, const std::string& stage) {
    PlainCopy plainCopy(service,
                        DataService::applicationDatabasePath().parent_path() / "plain.sqlite");
    const Calendar calendar = Calendar::current();
    const InsightsPeriod periods[] = {InsightsPeriod::allTime, InsightsPeriod::last30Days,
                                      InsightsPeriod::last90Days, InsightsPeriod::lastYear,
                                      InsightsPeriod::year(2023)};
    for (const InsightsPeriod& period : periods) {
        const auto interval = period.interval(utcSeconds(now), calendar);
        const InsightsQueries indexed(interval.start, interval.end);
        const InsightsQueries plain(interval.start, interval.end, InsightsQueries::Form::plain);
        for (const InsightsCard card : allInsightsCards) {
            const auto expected = plain.card(card);
            const auto actual = indexed.card(card);
            ASSERT_EQ(expected.has_value(), actual.has_value());
            if (!expected) {
                continue;
            }
            const Rows rows = plainCopy.run(*expected);
            EXPECT_EQ(run(service, *actual), rows)
                << stage << ", " << period.rawValue() << ", " << insightsCardName(card);
            // Empty cards would prove nothing.
            if (card != InsightsCard::newTools) {
                EXPECT_FALSE(rows.empty())
                    << stage << ", " << period.rawValue() << ", " << insightsCardName(card);
            }
        }
    }
}

class InsightsQueryForms : public ::testing::TestWithParam<std::string> {};

TEST_P(InsightsQueryForms, IndexedStatementsGiveThePlainResultsThroughDeletionsAndImports) {
    ScopedTimeZone timeZone(GetParam());
    TemporaryContainer container;
    DataService service;
    insert(service, variedRuns(GetParam().size(), 2500, now));
    expectSameResults(service, "recorded");

    service.deleteHistory(DataService::byCommands, {"make ", "ls -la"});
    const auto someIds = service.execute("SELECT id FROM history WHERE histId % 17 = 0");
    std::vector<std::string> ids;
    for (const auto& row : someIds.rows) {
        ids.push_back(row.at(0).text().value_or(""));
    }
    service.deleteHistory(ids);
    expectSameResults(service, "after deletions");

    importOlderRuns(service);
    expectSameResults(service, "after an import");

    changeRowsInPlace(service);
    expectSameResults(service, "after changes in place");

    // Durations that are not whole seconds, which only a database edited elsewhere holds: the
    // tally sums and compares them as the plain statements do.
    for (const char* sql : {"UPDATE history SET elapsed = 2.5 WHERE histId % 73 = 0",
                            "UPDATE history SET elapsed = elapsed + 0.125 WHERE histId % 7 = 0",
                            "UPDATE history SET elapsed = 0.25 WHERE histId % 83 = 0"}) {
        service.execute(sql);
    }
    expectSameResults(service, "with fractional durations");

    // Values of kinds no writer of ours stores, which the tally leaves to the plain statements.
    for (const char* sql : {"UPDATE history SET exitCode = 'x' WHERE histId % 71 = 0",
                            "UPDATE history SET host = 7 WHERE histId % 79 = 0"}) {
        service.execute(sql);
    }
    expectSameResults(service, "with values of other kinds");
}

INSTANTIATE_TEST_SUITE_P(Zones, InsightsQueryForms,
                         ::testing::Values("UTC", "Asia/Kolkata", "Asia/Kathmandu",
                                           "Australia/Lord_Howe", "America/Sao_Paulo",
                                           // No whole number of quarter hours.
                                           "<+0020>-0:20"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// The cards that count runs by their values read one tally of the period instead of sorting
// the table each, the corrections step along the session index and the hours are read from
// the quarter-hour counts.
TEST(InsightsQueryForms, WholeHistoryReadsTheTallyTheSessionIndexAndTheQuarterHourCounts) {
    TemporaryContainer container;
    DataService service;
    insert(service, variedRuns(1, 200, now));
    const auto plan = [&](const InsightsQuery& query) {
        std::string text;
        for (const auto& row :
             service.execute("EXPLAIN QUERY PLAN " + query.sql, query.arguments).rows) {
            text += row.at(3).text().value_or("") + "\n";
        }
        return text;
    };
    const InsightsQueries allTime(std::nullopt, std::nullopt);
    const InsightsQueries recent(utcSeconds(now - 90 * day), std::nullopt);
    for (const auto& queries : {allTime, recent}) {
        for (const auto& query : {queries.summary(), queries.exitCodes(), queries.mostFailed(),
                                  queries.slowest(), queries.programDays(), queries.timeByProgram(),
                                  queries.topDirectories(), queries.hosts(), queries.shells()}) {
            const std::string text = plan(query);
            EXPECT_NE(text.find("korvane_insights VIRTUAL TABLE"), std::string::npos) << text;
            EXPECT_EQ(text.find("history"), std::string::npos) << text;
        }
    }
    EXPECT_NE(plan(*recent.newTools()).find("korvane_insights VIRTUAL TABLE"), std::string::npos);

    // The corrections start from the failed runs and step along each session: no pass over
    // the table, no sort of every row by session.
    for (const auto& query : {allTime.corrections(), recent.corrections()}) {
        const std::string text = plan(query);
        EXPECT_NE(text.find("history_live_session (sessionId=? AND (timestamp,histId"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("SCAN history\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("SCAN h\n"), std::string::npos) << text;
    }
    for (const auto& query : {allTime.corrections(), recent.corrections()}) {
        EXPECT_NE(plan(query).find("history_live_failure"), std::string::npos) << plan(query);
        EXPECT_EQ(plan(query).find("TEMP B-TREE FOR RIGHT PART OF ORDER BY"), std::string::npos)
            << plan(query);
    }

    // The hours come from the function, which counts the quarter-hour counts; the rows it reads
    // one by one are found through the timestamp index, never by a pass over the table.
    for (const auto& query : {allTime.hourSlots(), recent.hourSlots()}) {
        EXPECT_NE(plan(query).find("korvane_insights VIRTUAL TABLE"), std::string::npos)
            << plan(query);
    }
    // The plan names no bound, and 1970 is a bound too: the steps a read of the last week takes
    // show that it reads that week's runs, not every run since 1970.
    sqlite3* opened = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DataService::applicationDatabasePath().c_str(), &opened,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(opened, sqlite3_close_v2);
    for (const bool bounded : {true, false}) {
        const std::string sql = InsightsQueries::hourSlotRuns(bounded);
        sqlite3_stmt* prepared = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &prepared, nullptr), SQLITE_OK);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> runs(prepared,
                                                                         sqlite3_finalize);
        sqlite3_bind_int64(runs.get(), 1, now - 7 * day);
        sqlite3_bind_int64(runs.get(), 2, now + day);
        while (sqlite3_step(runs.get()) == SQLITE_ROW) {
        }
        EXPECT_LT(sqlite3_stmt_status(runs.get(), SQLITE_STMTSTATUS_VM_STEP, 0), 300) << sql;
        InsightsQuery query{sql, {DatabaseValue::fromInt64(now)}};
        if (bounded) {
            query.arguments.push_back(DatabaseValue::fromInt64(now));
        }
        EXPECT_EQ(plan(query).find("SCAN history\n"), std::string::npos);
    }
}

}  // namespace
