/*
 * Checks the connection lifecycle of Database and its interruption by token. Each test opens
 * database_ on a fresh file in a temporary container, drives it through open, close and execute
 * calls, and checks the DatabaseError case, SQLite code and message it throws. The interruption
 * tests tie a query to a Uuid token and call the interrupter either from another thread or
 * beforehand. They then confirm that the connection still runs later statements.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/Transactions.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;

namespace {

// Counts far enough to run for minutes unless it is interrupted.
constexpr const char* longStatement =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000000000) "
    "SELECT count(*) FROM c";

class DatabaseTest : public ::testing::Test {
  protected:
    DatabaseTest() : database_(container_.path() / "db.sqlite", false) {}

    // Keeps the log files of the tests out of the user's home.
    TemporaryContainer container_;
    // Declared after container_ because members are built in declaration order, and the
    // constructor takes its path from container_.
    Database database_;
};

TEST_F(DatabaseTest, OpeningTwiceFailsAndKeepsTheOpenConnection) {
    database_.openDatabase();
    database_.execute("CREATE TABLE t (x)");
    try {
        // The second open must throw connectionAlreadyOpened while the first connection stays
        // usable, as the insert landing at rowid 1 below shows.
        database_.openDatabase();
        FAIL() << "opened twice";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.errorCase(), DatabaseError::Case::connectionAlreadyOpened);
        EXPECT_STREQ(error.what(), "The database is already open.");
    }
    database_.execute("INSERT INTO t VALUES (1)");
    EXPECT_EQ(database_.getLastInsertRowId(), 1);
}

TEST_F(DatabaseTest, EveryOperationOfAClosedDatabaseFailsAsClosed) {
    database_.openDatabase();
    database_.execute("CREATE TABLE t (x TEXT)");
    database_.closeDatabase();
    const Uuid token = Uuid::random();
    // Every entry point must throw connectionClosed, closeDatabase included, so closing twice
    // fails too. The loop reports each failure by name, so one failure doesn't hide the rest.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"execute", [&] { database_.execute("SELECT 1"); }},
        {"execute with", [&] { database_.execute("SELECT ?", {DatabaseValue::fromInt64(1)}); }},
        {"execute interruptible", [&] { database_.execute("SELECT 1", {}, token); }},
        {"getLastInsertRowId", [&] { database_.getLastInsertRowId(); }},
        {"WriteTransaction", [&] { WriteTransaction transaction(database_); }},
        {"ReadSnapshot", [&] { ReadSnapshot snapshot(database_); }},
        {"getTableSchema", [&] { database_.getTableSchema("t"); }},
        {"dataVersion", [&] { database_.dataVersion(); }},
        {"closeDatabase", [&] { database_.closeDatabase(); }},
    };
    for (const auto& [name, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << name << " succeeded";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.errorCase(), DatabaseError::Case::connectionClosed) << name;
            EXPECT_STREQ(error.what(), "The database connection is closed.") << name;
        }
    }
    // Closed is not the end: it opens again on the same file.
    database_.openDatabase();
    // One column, x, proves that the table written before closing survived the reopen.
    EXPECT_EQ(database_.getTableSchema("t").size(), 1u);
}

TEST_F(DatabaseTest, FailedOpenLeavesItClosedAndOpenableLater) {
    // The folder "later" doesn't exist yet, so the first open fails. The test then creates it, and
    // the same object opens.
    Database database(container_.path() / "later" / "db.sqlite", false);
    EXPECT_THROW(database.openDatabase(), DatabaseError);
    EXPECT_FALSE(database.isOpen());
    EXPECT_THROW(database.execute("SELECT 1"), DatabaseError);
    std::filesystem::create_directory(container_.path() / "later");
    database.openDatabase();
    EXPECT_EQ(database.execute("SELECT 1").rows.size(), 1u);
}

TEST_F(DatabaseTest, InterruptWithTheRunningTokenStopsTheStatementWithCode9) {
    database_.openDatabase();
    const Uuid token = Uuid::random();
    // The 200 ms sleep lets the recursive count start before the token is interrupted. Without the
    // interrupt, the statement would run for minutes.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(200ms);
        database_.interrupter().interrupt(token);
    });
    try {
        database_.execute(longStatement, {}, token);
        FAIL() << "not interrupted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
    }
    // Joining first ensures the interrupt call has returned before the next statement, so it can't
    // land on SELECT 7.
    canceller.join();
    EXPECT_EQ(database_.execute("SELECT 7").rows[0][0], DatabaseValue::fromInt64(7));
}

TEST_F(DatabaseTest, InterruptOfAFinishedQueryDoesNotReachTheNextOne) {
    database_.openDatabase();
    database_.execute("CREATE TABLE t (x)");
    const Uuid finished = Uuid::random();
    database_.execute("INSERT INTO t VALUES (1)", {}, finished);
    // Interrupting a token whose query already finished must not carry over. Both later inserts
    // succeed, one with a fresh token and one with none, giving three rows.
    database_.interrupter().interrupt(finished);

    database_.execute("INSERT INTO t VALUES (2)", {}, Uuid::random());
    database_.execute("INSERT INTO t VALUES (3)");
    EXPECT_EQ(database_.execute("SELECT count(*) FROM t").rows[0][0], DatabaseValue::fromInt64(3));
}

// A stop that comes between a query's start and its statement's start would be lost by
// SQLite, which forgets an interruption when no statement runs: the query fails anyway and
// its statement never runs.
TEST_F(DatabaseTest, InterruptBeforeItsQueryBeginsFailsThatQueryWithoutRunningIt) {
    database_.openDatabase();
    database_.execute("CREATE TABLE t (x)");
    const Uuid token = Uuid::random();
    database_.interrupter().interrupt(token);
    try {
        database_.execute("INSERT INTO t VALUES (1)", {}, token);
        FAIL() << "ran";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
    }
    // A count of zero shows the insert never ran.
    EXPECT_EQ(database_.execute("SELECT count(*) FROM t").rows[0][0], DatabaseValue::fromInt64(0));
}

}  // namespace
