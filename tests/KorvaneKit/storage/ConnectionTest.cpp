/*
 * Tests DatabaseConnection over a real SQLite file, with waits measured on an injected Env clock
 * instead of real time. The tests cover the busy-retry policy (number of executions, doubling
 * waits, the long write-lock wait), error codes and messages, the settings applied on opening,
 * value storage classes, blob rejection, table-schema reading, private in-memory connections, and
 * a failed open that leaves no descriptor behind. ForeignWriteLock holds the write lock from
 * outside the connection. Logging is sent to standard error by an environment variable set before
 * capture starts, and helpers pick the retry and write-lock lines out of the captured text.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/Connection.h"
#include "KorvaneKit/storage/DataService.h"
#include "support/ForeignWriteLock.h"
#include "support/StandardErrorCapture.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;

namespace {

// The "database is busy" debug lines of a captured log: attempt and limit of each.
std::vector<std::pair<int, int>> retryLines(const std::string& log) {
    // The two groups capture the attempt and the limit; the optional minus sign lets even a
    // negative limit be matched and counted.
    static const std::regex line(
        R"(debug \[[^\]]*:Database\] \d+ database is busy, retrying (-?\d+) of (-?\d+)\n)");
    std::vector<std::pair<int, int>> lines;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it) {
        // A line ending "retrying 2 of 5" yields the pair {2, 5}.
        lines.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    }
    return lines;
}

// Waits are cast to whole milliseconds so they compare exactly with vectors written in ms
// literals; duration_cast truncates any remainder.
std::vector<std::chrono::milliseconds> inMilliseconds(const std::vector<Env::Duration>& waits) {
    std::vector<std::chrono::milliseconds> converted;
    for (const auto wait : waits) {
        converted.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    }
    return converted;
}

// Returns the thrown DatabaseError for inspection; a statement that succeeds throws runtime_error,
// so the test fails instead of comparing an empty error.
DatabaseError executionError(DatabaseConnection& connection, const std::string& sql,
                             int maxRetries = DatabaseConnection::defaultMaxRetries) {
    try {
        connection.execute(sql, {}, maxRetries);
    } catch (const DatabaseError& error) {
        return error;
    }
    throw std::runtime_error("no error from " + sql);
}

class ConnectionTest : public ::testing::Test {
  protected:
    // Each fixture has its own container, so every test starts from a database file that does not
    // exist yet.
    std::filesystem::path path() const { return container_.path() / "db.sqlite"; }

    // Keeps the log files of the tests out of the user's home.
    TemporaryContainer container_;
};

// The notice lines about the write lock in a captured log, without their prefixes.
std::vector<std::string> writeLockLines(const std::string& log) {
    // Only notice lines that contain "write lock" are kept, and only the text after the numeric
    // field.
    static const std::regex line(R"(notice \[[^\]]*:Database\] \d+ ([^\n]*write lock[^\n]*)\n)");
    std::vector<std::string> lines;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it) {
        lines.push_back((*it)[1]);
    }
    return lines;
}

// An in-memory clock whose sleeps run `during` first, so that a test acts while a
// connection waits.
class ActingWhileAsleepEnv final : public Env {
  public:
    // Everything but sleep is forwarded, so this clock keeps the inner one's time and only adds
    // the hook.
    MonotonicTime monotonicNow() override { return inner_.monotonicNow(); }
    // The count is raised before the hook runs, so the first sleep passes 1; the hook runs before
    // the inner sleep, so a lock freed during sleep N is gone by the next try.
    void sleep(Duration duration, std::stop_token stop = {}) override {
        ++sleeps;
        if (during) {
            during(sleeps);
        }
        inner_.sleep(duration, stop);
    }
    std::filesystem::path containerDirectory() override { return inner_.containerDirectory(); }
    LogSink& logSink() override { return inner_.logSink(); }
    ChangeNotifier& notifier() override { return inner_.notifier(); }

    // Given the sleep number; when unset, sleeps behave exactly like the inner clock's.
    std::function<void(int sleep)> during;
    int sleeps = 0;

  private:
    InMemoryEnv inner_;
};

// Another process holds the write lock longer than the 5-second busy timeout: every execution
// waits that long in the busy handler, and the statement runs five times in all, with 0.05,
// 0.1, 0.2 and 0.4 s between the executions. The waits pass on the Env's clock, not in real
// time.
TEST_F(ConnectionTest, StatementMeetingForeignLockRunsFiveTimesThenFailsWithBusy) {
    InMemoryEnv env;
    DatabaseConnection connection(path().string(), false, env);
    connection.execute("CREATE TABLE t (x)");
    ForeignWriteLock lock(path());
    // Set before the capture starts, so the connection's log lines reach the captured standard
    // error.
    ScopedEnvironment logToStderr("KORVANE_LOG_STDERR", "1");
    StandardErrorCapture log;

    const DatabaseError error = executionError(connection, "INSERT INTO t VALUES (1)");

    EXPECT_EQ(error.code(), SQLITE_BUSY);
    EXPECT_TRUE(error.isBusy());
    EXPECT_STREQ(error.what(), "database is locked");
    // Four retry lines for five executions: the fifth failure ends the statement and logs no
    // retry.
    EXPECT_EQ(retryLines(log.text()),
              (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}}))
        << log.text();
    // Five executions each spend the 5000 ms busy timeout, 25 s in all, plus the 750 ms of waits
    // between them.
    EXPECT_EQ(env.sleptFor(), 5 * 5000ms + 750ms);
}

// With SQLite's own wait switched off, the time between executions is ours alone.
TEST_F(ConnectionTest, BusyRetriesWaitFiftyMillisecondsDoublingUpToFourHundred) {
    InMemoryEnv env;
    // A zero busy timeout makes SQLite report busy at once, so every recorded sleep is the
    // policy's own.
    DatabaseConnection connection(path().string(), false, env, {.busyTimeout = 0ms});
    connection.execute("CREATE TABLE t (x)");
    ForeignWriteLock lock(path());

    // A limit of 7 means seven executions and six waits between them.
    EXPECT_EQ(executionError(connection, "INSERT INTO t VALUES (1)", 7).code(), SQLITE_BUSY);
    // Starting at 50 ms, three doublings reach 400 ms, and every later wait stays at 400 ms.
    EXPECT_EQ(inMilliseconds(env.sleeps()),
              (std::vector<std::chrono::milliseconds>{50ms, 100ms, 200ms, 400ms, 400ms, 400ms}));
}

// The start of a write transaction goes on trying for the policy's whole write-lock wait
// (a recorded command must outlast a long import), then fails busy as a statement does.
TEST_F(ConnectionTest, WaitForTheWriteLockLastsThePolicysWaitThenFailsBusy) {
    InMemoryEnv env;
    DatabaseConnection connection(path().string(), false, env,
                                  {.busyTimeout = 0ms, .writeLockWait = 120s});
    connection.execute("CREATE TABLE t (x)");
    {
        ForeignWriteLock lock(path());
        try {
            connection.executeWaitingForWriteLock("BEGIN IMMEDIATE TRANSACTION;");
            FAIL() << "began while another process held the write lock";
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.isBusy());
        }
        // The recorded waits reach the 120 s limit, and the upper bound allows less than one
        // second of overshoot.
        EXPECT_GE(env.sleptFor(), 120s);
        EXPECT_LT(env.sleptFor(), 121s);
        // A failed begin leaves no transaction open on the connection.
        EXPECT_FALSE(connection.isInTransaction());
    }
    // Once the lock is free, it begins at once.
    const auto before = env.sleeps().size();
    connection.executeWaitingForWriteLock("BEGIN IMMEDIATE TRANSACTION;");
    EXPECT_TRUE(connection.isInTransaction());
    // No new sleeps are recorded, so the first attempt succeeded.
    EXPECT_EQ(env.sleeps().size(), before);
}

TEST_F(ConnectionTest, OnlyBusyAndLockedFailuresAreRetried) {
    InMemoryEnv env;
    DatabaseConnection connection(path().string(), false, env, {.busyTimeout = 0ms});
    connection.execute("CREATE TABLE t (x)");
    ForeignWriteLock lock(path());
    ScopedEnvironment logToStderr("KORVANE_LOG_STDERR", "1");

    struct Case {
        const char* sql;
        int maxRetries;
        int code;
        const char* description;
    };
    // Limits of 1, 0 and -3 all give a single execution with no retry line. Syntax and
    // missing-table errors fail at once even with a limit of 5.
    const Case cases[] = {
        {"INSERT INTO t VALUES (1)", 1, SQLITE_BUSY, "database is locked"},
        {"INSERT INTO t VALUES (1)", 0, SQLITE_BUSY, "database is locked"},
        {"INSERT INTO t VALUES (1)", -3, SQLITE_BUSY, "database is locked"},
        {"SELEC 1", 5, SQLITE_ERROR, "near \"SELEC\": syntax error"},
        {"INSERT INTO missing VALUES (1)", 5, SQLITE_ERROR, "no such table: missing"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so lines from earlier cases are not counted.
        StandardErrorCapture log;
        const DatabaseError error = executionError(connection, c.sql, c.maxRetries);
        EXPECT_EQ(error.code(), c.code) << c.sql << " " << c.maxRetries;
        // The description is SQLite's message alone.
        EXPECT_STREQ(error.what(), c.description);
        EXPECT_TRUE(retryLines(log.text()).empty()) << c.sql << " " << c.maxRetries;
    }
}

TEST_F(ConnectionTest, OpeningSetsJournalDurabilityBusyTimeoutAndProgramFunction) {
    DatabaseConnection connection(path().string(), false);
    const std::pair<const char*, DatabaseValue> cases[] = {
        {"PRAGMA journal_mode", DatabaseValue::fromString("wal")},
        {"PRAGMA journal_size_limit", DatabaseValue::fromInt64(67108864)},
        {"PRAGMA synchronous", DatabaseValue::fromInt64(1)},
        {"SELECT korvane_program('LANG=C make')", DatabaseValue::fromString("make")},
    };
    for (const auto& [sql, expected] : cases) {
        const auto result = connection.execute(sql);
        ASSERT_EQ(result.rows.size(), 1u) << sql;
        EXPECT_EQ(result.rows[0][0], expected) << sql;
    }
    // The default policy is a 5000 ms busy timeout, five executions and a 120 s write-lock wait.
    EXPECT_EQ(connection.busyPolicy().busyTimeout, 5000ms);
    EXPECT_EQ(connection.busyPolicy().maxExecutions, 5);
    EXPECT_EQ(connection.busyPolicy().writeLockWait, 120s);
}

TEST_F(ConnectionTest, CellsAndParametersKeepTheirStorageClass) {
    DatabaseConnection connection(path().string(), false);
    const std::pair<const char*, DatabaseValue> cells[] = {
        {"SELECT 42", DatabaseValue::fromInt64(42)},
        {"SELECT 1.5", DatabaseValue::fromFloat(1.5)},
        {"SELECT 'é'", DatabaseValue::fromString("é")},
        {"SELECT NULL", DatabaseValue()},
        // Text ends at an embedded NUL; invalid UTF-8 is repaired.
        {"SELECT CAST(x'6100620063' AS TEXT)", DatabaseValue::fromString("a")},
        {"SELECT CAST(x'61ff62' AS TEXT)", DatabaseValue::fromString("a\uFFFDb")},
    };
    for (const auto& [sql, expected] : cells) {
        const auto result = connection.execute(sql);
        ASSERT_EQ(result.rows.size(), 1u) << sql;
        EXPECT_EQ(result.rows[0][0], expected) << sql;
    }

    const std::vector<DatabaseValue> parameters = {DatabaseValue::fromInt64(-7),
                                                   DatabaseValue::fromString("it's \"x\""),
                                                   DatabaseValue::fromFloat(0.25), DatabaseValue()};
    const auto echoed = connection.execute("SELECT ? AS a, ?, ? AS c, ?", parameters);
    // SQLite names an unaliased parameter column "?".
    EXPECT_EQ(echoed.names, (std::vector<std::string>{"a", "?", "c", "?"}));
    ASSERT_EQ(echoed.rows.size(), 1u);
    // Every bound value comes back with the same storage class it was bound with.
    EXPECT_EQ(echoed.rows[0], parameters);

    const auto created = connection.execute("CREATE TABLE t (x)");
    EXPECT_TRUE(created.names.empty());
    EXPECT_TRUE(created.rows.empty());
    // Only the first statement of a text runs.
    connection.execute("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
    EXPECT_EQ(connection.execute("SELECT count(*) FROM t").rows[0][0], DatabaseValue::fromInt64(1));
    // Only the first INSERT ran, so the table holds one row, whose id is 1.
    EXPECT_EQ(connection.getLastInsertRowId(), 1);
}

TEST_F(ConnectionTest, BlobCellFailsAsUnexpectedAndLeavesNoStatementRunning) {
    DatabaseConnection connection(path().string(), false);
    // In the second query the first row is a valid integer and the blob only arrives in the second
    // row, so the failure happens in the middle of a run.
    for (const char* sql : {"SELECT x'00'", "SELECT 1 UNION ALL SELECT x'0102'"}) {
        const DatabaseError error = executionError(connection, sql);
        EXPECT_EQ(error.errorCase(), DatabaseError::Case::unexpected) << sql;
        // message() carries the detail, while what() gives only the generic description.
        EXPECT_EQ(error.message(), "Unexpected type 4");
        EXPECT_STREQ(error.what(), "Unexpected database error.");
        // Compiled statements are kept for reuse, but none may stay in the middle of a run.
        for (sqlite3_stmt* statement = sqlite3_next_stmt(connection.handle(), nullptr);
             statement != nullptr; statement = sqlite3_next_stmt(connection.handle(), statement)) {
            // sqlite3_stmt_busy is true for a statement that was stepped and not yet reset or
            // finished.
            EXPECT_FALSE(sqlite3_stmt_busy(statement)) << sql;
        }
    }
}

TEST_F(ConnectionTest, TableSchemaOfHistoryAndOfMissingTable) {
    Database database(path(), false);
    database.openDatabase();
    DataService::createSchema(database);

    const auto columns = database.getTableSchema("history");
    // The map goes from column name to SchemaColumn; its boolean is set only for id.
    const std::map<std::string, SchemaColumn> expected = {
        {"id", {"TEXT", true}},
        {"histId", {"NUMBER", false}},
        {"cmd", {"TEXT", false}},
        {"timestamp", {"NUMBER", false}},
        {"pwd", {"TEXT", false}},
        {"sessionId", {"TEXT", false}},
        {"user", {"TEXT", false}},
        {"host", {"TEXT", false}},
        {"exitCode", {"NUMBER", false}},
        {"toPwd", {"TEXT", false}},
        {"elapsed", {"NUMBER", false}},
        {"shell", {"TEXT", false}},
        {"uploadedTimestamp", {"NUMBER", false}},
        {"ckRecordId", {"TEXT", false}},
        {"deleted", {"NUMBER", false}},
    };
    EXPECT_EQ(columns, expected);

    // The columns come from SQLite, not from the layout of the statement that made the table.
    database.execute(
        "CREATE TABLE \"odd table\"(id TEXT NOT NULL PRIMARY KEY,\"two words\"   "
        "INTEGER DEFAULT (1),\n\tplain, last REAL CHECK (last > 0))");
    const std::map<std::string, SchemaColumn> odd = {
        {"id", {"TEXT", true}},
        {"two words", {"INTEGER", false}},
        {"plain", {"", false}},
        {"last", {"REAL", false}},
    };
    EXPECT_EQ(database.getTableSchema("odd table"), odd);

    try {
        database.getTableSchema("nosuch");
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.errorCase(), DatabaseError::Case::unexpected);
        // A missing table is reported as an unexpected-case DatabaseError, not as an empty map.
        EXPECT_EQ(error.message(), "table does not exist");
    }
}

TEST_F(ConnectionTest, InMemoryConnectionsArePrivate) {
    // An empty path with true gives an in-memory database, and each connection gets its own.
    DatabaseConnection first("", true);
    first.execute("CREATE TABLE t (x)");
    DatabaseConnection second("", true);
    EXPECT_TRUE(second.execute("SELECT name FROM sqlite_master").rows.empty());
    EXPECT_EQ(first.execute("SELECT name FROM sqlite_master").rows.size(), 1u);
    // No file named "memory" is left in the working directory.
    EXPECT_FALSE(std::filesystem::exists("memory"));
}

TEST_F(ConnectionTest, OpeningInMissingFolderFailsWithCantOpenAndKeepsNothingOpen) {
    // Counts the process's open descriptors by listing /proc/self/fd, which exists on Linux.
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    // SQLite logs the failure; the log file that takes it is opened beforehand, so that only
    // what the connection itself might leave open is counted.
    Logger::application().notice("the log file is open");
    const auto before = openFiles();
    try {
        DatabaseConnection connection((container_.path() / "missing" / "db.sqlite").string(),
                                      false);
        FAIL() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
        EXPECT_STREQ(error.what(), "unable to open database file");
    }
    // The same count after the failure shows the connection released everything it opened.
    EXPECT_EQ(openFiles(), before);
    // Opening does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(container_.path() / "missing"));
}

}  // namespace

// A long wait for the write lock is logged once when it starts and once when it ends, however
// many tries it takes; a begin that gets the lock at once logs nothing.
TEST_F(ConnectionTest, AWaitForTheWriteLockLogsItsStartAndItsEndOnce) {
    struct Case {
        int freedAtSleep;  // 0: never
        std::vector<std::string> lines;
    };
    // Sleep numbers start at 1, so 0 never matches and the lock is held for the whole wait. With
    // -1 no lock is taken, so the begin succeeds at once and logs nothing.
    const Case cases[] = {
        {0,
         {"waiting for the write lock, which another connection holds",
          "stopped waiting for the write lock after 120 s"}},
        {40,
         {"waiting for the write lock, which another connection holds",
          "got the write lock after waiting 15 s"}},
        {-1, {}},
    };
    for (const auto& [freedAtSleep, lines] : cases) {
        SCOPED_TRACE(freedAtSleep);
        // Each case needs a new file; otherwise CREATE TABLE would fail because t is left from the
        // previous case.
        std::filesystem::remove(path());
        ActingWhileAsleepEnv env;
        DatabaseConnection connection(path().string(), false, env,
                                      {.busyTimeout = 0ms, .writeLockWait = 120s});
        connection.execute("CREATE TABLE t (x)");
        // Held in an optional so the sleep hook can release it while the connection waits.
        std::optional<ForeignWriteLock> lock;
        if (freedAtSleep >= 0) {
            lock.emplace(path());
        }
        // The case's number is copied into the hook, which compares it with each sleep count.
        env.during = [&, freedAtSleep = freedAtSleep](int sleep) {
            if (sleep == freedAtSleep) {
                lock.reset();
            }
        };
        ScopedEnvironment logToStderr("KORVANE_LOG_STDERR", "1");
        StandardErrorCapture log;
        try {
            connection.executeWaitingForWriteLock("BEGIN IMMEDIATE TRANSACTION;");
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.isBusy());
        }
        // A transaction is open unless the lock was never freed.
        EXPECT_EQ(connection.isInTransaction(), freedAtSleep != 0);
        EXPECT_EQ(writeLockLines(log.text()), lines) << log.text();
        if (connection.isInTransaction()) {
            // Rolled back so no transaction stays open when the connection goes away before the
            // next case.
            connection.execute("ROLLBACK");
        }
    }
}
