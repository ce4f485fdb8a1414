// A connection keeps compiled statements for the next execution of the same text. These tests
// show that reuse never changes a result and never leaves a statement holding a lock.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "KorvaneKit/storage/Connection.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// Each test opens connections on a database file inside the fixture's temporary directory, and a
// second connection on the same path stands in for another user of that file. compiledStatements
// walks SQLite's list of a connection's prepared statements and returns their count. It also fails
// the test for any statement that is still busy, so every count doubles as a check that no
// statement holds a lock. number reads the first cell of a result as an integer, giving -1 when
// that cell holds no number.
int compiledStatements(const DatabaseConnection& connection) {
    int count = 0;
    for (sqlite3_stmt* statement = sqlite3_next_stmt(connection.handle(), nullptr);
         statement != nullptr; statement = sqlite3_next_stmt(connection.handle(), statement)) {
        EXPECT_FALSE(sqlite3_stmt_busy(statement)) << sqlite3_sql(statement);
        ++count;
    }
    return count;
}

int64_t number(const DatabaseResult& result) {
    return result.rows.at(0).at(0).number().value_or(-1);
}

class StatementCacheTest : public ::testing::Test {
  protected:
    std::string path() const { return (directory / "db.sqlite").string(); }

    TemporaryDirectory directory;
};

}  // namespace

TEST_F(StatementCacheTest, ReusedStatementsBindFreshValuesAndHoldNoLock) {
    DatabaseConnection connection(path(), false);
    connection.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
    // Counted after the CREATE, so only the INSERT and SELECT texts below can add to the total
    // checked later.
    const int compiledBefore = compiledStatements(connection);
    for (int i = 0; i < 50; ++i) {
        connection.execute(
            "INSERT INTO t (k, v) VALUES (?, ?)",
            {DatabaseValue::fromInt64(i), DatabaseValue::fromString("v" + std::to_string(i))});
    }
    EXPECT_EQ(connection.execute("SELECT v FROM t WHERE k = ?", {DatabaseValue::fromInt64(7)})
                  .rows.at(0)
                  .at(0)
                  .text(),
              "v7");
    EXPECT_EQ(connection.execute("SELECT v FROM t WHERE k = ?", {DatabaseValue::fromInt64(8)})
                  .rows.at(0)
                  .at(0)
                  .text(),
              "v8");
    // A value left out binds NULL, not the previous execution's value.
    EXPECT_TRUE(connection.execute("SELECT v FROM t WHERE k = ?").rows.empty());
    // Two more: one statement for the INSERT text run 50 times, and one for the SELECT text run
    // for k = 7, for k = 8 and with no values.
    EXPECT_EQ(compiledStatements(connection), compiledBefore + 2);

    // No statement keeps a read transaction open: another connection checkpoints everything.
    DatabaseConnection other(path(), false);
    const auto checkpoint = other.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    // The first column of wal_checkpoint's row is 1 when the checkpoint was blocked by a reader
    // and 0 otherwise.
    EXPECT_EQ(checkpoint.rows.at(0).at(0).number(), 0);  // not blocked
}

TEST_F(StatementCacheTest, SchemaChangesOfOtherConnectionsAreSeen) {
    DatabaseConnection connection(path(), false);
    connection.execute("CREATE TABLE t (a)");
    connection.execute("INSERT INTO t VALUES (1)");
    EXPECT_EQ(connection.execute("SELECT * FROM t").names.size(), 1u);
    // A short-lived second connection adds column b, so the first connection's SELECT * must now
    // return two columns, with b at its default of 2.
    DatabaseConnection(path(), false).execute("ALTER TABLE t ADD COLUMN b DEFAULT 2");
    const auto result = connection.execute("SELECT * FROM t");
    ASSERT_EQ(result.names.size(), 2u);
    EXPECT_EQ(result.rows.at(0).at(1).number(), 2);
}

TEST_F(StatementCacheTest, AFailedExecutionLeavesTheStatementUsable) {
    DatabaseConnection connection(path(), false);
    connection.execute("CREATE TABLE t (k INTEGER PRIMARY KEY)");
    const std::string insert = "INSERT INTO t (k) VALUES (?)";
    connection.execute(insert, {DatabaseValue::fromInt64(1)});
    // Key 1 already exists, so the primary key makes this insert throw; the insert of key 2 then
    // runs the same text, and the count of 2 shows it succeeded.
    EXPECT_THROW(connection.execute(insert, {DatabaseValue::fromInt64(1)}), DatabaseError);
    connection.execute(insert, {DatabaseValue::fromInt64(2)});
    EXPECT_EQ(number(connection.execute("SELECT count(*) FROM t")), 2);
    // The failure must not leave a transaction open on the connection.
    EXPECT_TRUE(connection.isInTransaction() == false);
}

TEST_F(StatementCacheTest, ManyTextsKeepOnlyTheRecentOnesCompiled) {
    DatabaseConnection connection(path(), false);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(number(connection.execute("SELECT " + std::to_string(i))), i);
        }
    }
    // Forty distinct texts run twice, yet no more than 16 stay compiled.
    EXPECT_LE(compiledStatements(connection), 16);
}

// A statement that runs the same text again while it is running (through a function) gets a
// statement of its own for the inner run.
TEST_F(StatementCacheTest, NestedExecutionOfTheSameText) {
    DatabaseConnection connection(path(), false);
    sqlite3_create_function(
        connection.handle(), "reenter", 1, SQLITE_UTF8, &connection,
        [](sqlite3_context* context, int, sqlite3_value** arguments) {
            // The user data is the connection registered with the function.
            auto& self = *static_cast<DatabaseConnection*>(sqlite3_user_data(context));
            const int64_t depth = sqlite3_value_int64(arguments[0]);
            if (depth == 0) {
                sqlite3_result_int64(context, 0);
                return;
            }
            // Runs the very text of the outer statement while that statement is still stepping.
            const auto inner =
                self.execute("SELECT reenter(?)", {DatabaseValue::fromInt64(depth - 1)});
            sqlite3_result_int64(context, 1 + inner.rows.at(0).at(0).number().value_or(-100));
        },
        nullptr, nullptr);
    // Depth 3 recurses down to 0 and each level adds one: 1 + (1 + (1 + 0)) = 3.
    EXPECT_EQ(number(connection.execute("SELECT reenter(?)", {DatabaseValue::fromInt64(3)})), 3);
    const int compiled = compiledStatements(connection);
    EXPECT_EQ(number(connection.execute("SELECT reenter(?)", {DatabaseValue::fromInt64(2)})), 2);
    // A second nested run compiles nothing new, so the statements made for inner runs are reused.
    EXPECT_EQ(compiledStatements(connection), compiled);
}
