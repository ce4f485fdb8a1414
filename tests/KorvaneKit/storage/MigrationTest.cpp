/*
 * Checks how a migrating DataService brings database files to the current schema: a new file gets
 * everything in one transaction, older files built from a fixture or by undoing parts of a current
 * file go through each step to version 11, and a newer file is logged and kept at its version.
 * PlainConnection prepares and inspects files from outside the service, StatementTrace records the
 * statements the service's connection starts so that tests can count transactions and see what
 * falls between BEGIN and COMMIT, and layoutOf snapshots the version and column counts a step
 * leaves. Most step tests also write to the migrated file through plain statements to show that
 * the indexes, triggers and counts added keep up with writers that know nothing of them.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"
#include "support/StandardErrorCapture.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
namespace fs = std::filesystem;

namespace {

// history_au as older files have it: it fires on an update of any column and removes and re-adds
// the row in the full-text index; tests install it to see the service narrow it to the indexed
// columns.
constexpr const char* oldUpdateTrigger =
    "CREATE TRIGGER history_au AFTER UPDATE ON history BEGIN\n"
    "  INSERT INTO history_fts(history_fts, rowid, cmd, pwd, user, host) VALUES('delete', "
    "old.rowid, old.cmd, old.pwd, old.user, old.host);\n"
    "  INSERT INTO history_fts(rowid, cmd, pwd, user, host) VALUES (new.rowid, new.cmd, "
    "new.pwd, new.user, new.host);\nEND;";

// A plain SQLite connection (no pragmas, no functions of ours) for preparing and inspecting
// files the way another program would see them.
class PlainConnection {
  public:
    // The parent folder is made first because sqlite3_open creates the file but not the folders
    // above it.
    explicit PlainConnection(const fs::path& file) {
        fs::create_directories(file.parent_path());
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + file.string());
        }
    }
    ~PlainConnection() { sqlite3_close(db_); }
    // Copying is deleted so that the handle is closed by exactly one destructor.
    PlainConnection(const PlainConnection&) = delete;
    PlainConnection& operator=(const PlainConnection&) = delete;

    // Runs every statement of `sql`.
    void run(const std::string& sql) {
        // sqlite3_exec runs the statements in turn and stops at the first error; the message it
        // allocates is copied before sqlite3_free releases it.
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message != nullptr ? message : "";
            sqlite3_free(message);
            throw std::runtime_error(text + " in " + sql);
        }
    }

    // The first column of every row, as text ("NULL" for a null).
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        // Errors are not checked: a failing query yields whatever rows came before it, often none.
        // With several statements in `sql`, rows of all of them are collected, and the callback's
        // 0 lets SQLite go on to the next row.
        sqlite3_exec(
            db_, sql.c_str(),
            [](void* out, int, char** cells, char**) {
                static_cast<std::vector<std::string>*>(out)->push_back(
                    cells[0] != nullptr ? cells[0] : "NULL");
                return 0;
            },
            &values, nullptr);
        return values;
    }

    // "none" for no row at all, distinct from "NULL" for a row whose first value is null.
    std::string value(const std::string& sql) {
        const auto values = column(sql);
        return values.empty() ? "none" : values.front();
    }

    // `type` is pasted into the SQL, so callers pass only literal kinds such as "table", "index"
    // or "trigger".
    std::set<std::string> names(const std::string& type) {
        const auto values = column("SELECT name FROM sqlite_master WHERE type = '" + type +
                                   "' AND name NOT LIKE 'sqlite_%'");
        return {values.begin(), values.end()};
    }

  private:
    sqlite3* db_ = nullptr;
};

// The whole text of a fixture under KORVANE_FIXTURES_DIR, to be run as SQL.
std::string fixture(const std::string& name) {
    std::ifstream file(fs::path(KORVANE_FIXTURES_DIR) / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Calls `onStatement` with the text of every statement that a connection starts (statements
// of triggers left out), until destroyed.
class StatementTrace {
  public:
    // sqlite3_trace_v2 keeps one tracer per connection, so this one replaces any earlier one and
    // the destructor turns tracing off again.
    StatementTrace(sqlite3* db, std::function<void(const std::string&)> onStatement)
        : db_(db), onStatement_(std::move(onStatement)) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::callback, this);
    }
    ~StatementTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }

  private:
    // For a statement run inside a trigger, SQLite passes a text starting with "--", which is
    // skipped; sqlite3_sql gives the statement as prepared, with its parameters unexpanded, so
    // tests compare it with the SQL as written.
    static int callback(unsigned, void* context, void* statement, void* text) {
        const char* expanded = static_cast<const char*>(text);
        if (expanded != nullptr && std::string_view(expanded).starts_with("--")) {
            return 0;
        }
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<StatementTrace*>(context)->onStatement_(sql != nullptr ? sql : "");
        return 0;
    }

    sqlite3* db_;
    std::function<void(const std::string&)> onStatement_;
};

// What a migration step leaves in the file.
struct Layout {
    std::string version;
    // Whether a table named cloudKitDelete exists; only step 2 leaves one.
    bool cloudKitDelete;
    std::string historyColumns, notebookColumns, notebookRowColumns;

    // Equality and printing let EXPECT_EQ compare whole lists of layouts and show them on failure.
    bool operator==(const Layout&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Layout& l) {
        return out << "version " << l.version << " cloudKitDelete " << l.cloudKitDelete
                   << " columns " << l.historyColumns << "/" << l.notebookColumns << "/"
                   << l.notebookRowColumns;
    }
};

// Reads through a separate connection, so it sees only committed steps.
Layout layoutOf(PlainConnection& file) {
    const auto columns = [&](const char* table) {
        return file.value(std::string("SELECT count(*) FROM pragma_table_info('") + table + "')");
    };
    return {file.value("SELECT number FROM settings WHERE key = 'db_version'"),
            file.names("table").contains("cloudKitDelete"), columns("history"), columns("notebook"),
            columns("notebookRow")};
}

// The fifteen indexes of a current file; tests compare name sets, so an extra obsolete index fails
// as much as a missing one.
const std::set<std::string> expectedIndexes = {"history_uploadedTimestamp",
                                               "history_timestamp",
                                               "history_sessionId_id",
                                               "history_histId",
                                               "history_cmd_id",
                                               "notebookRow_notebookId",
                                               "history_live_cmd",
                                               "history_live_pwd",
                                               "history_live_host",
                                               "history_live_shell",
                                               "history_tombstone_upload",
                                               "history_live_session",
                                               "history_live_failure",
                                               "history_deleted_entry_fingerprint",
                                               "history_deleted_run_fingerprint"};
// The six triggers of a current file.
const std::set<std::string> expectedTriggers = {"history_ai",         "history_ad",
                                                "history_au",         "history_quarter_ai",
                                                "history_quarter_ad", "history_quarter_au"};

class MigrationTest : public ::testing::Test {
  protected:
    fs::path file() const { return container_.databasePath(); }

    // A current file, changed by `sql` afterwards.
    void createCurrentFile(const std::string& sql) {
        { DataService service; }
        // The service in the block above has finished and been destroyed, so `sql` changes a
        // complete current file.
        PlainConnection(file()).run(sql);
    }

    // The statements that opening the file with a migrating service runs.
    std::vector<std::string> statementsOfOpening() const {
        std::vector<std::string> statements;
        // openDatabase runs before the trace is attached, so whatever it executes is not recorded,
        // only what the service runs while migrating.
        auto database = std::make_unique<Database>(file(), false);
        database->openDatabase();
        StatementTrace trace(database->connection().handle(),
                             [&](const std::string& sql) { statements.push_back(sql); });
        // true, as in TestDataService, makes the service migrate the file while it is constructed.
        DataService service(std::move(database), true);
        return statements;
    }

    TemporaryContainer container_;
};

TEST_F(MigrationTest, EmptyFileGetsTheWholeSchemaInOneStep) {
    std::vector<std::string> statements;
    {
        fs::create_directories(file().parent_path());
        auto database = std::make_unique<Database>(file(), false);
        database->openDatabase();
        StatementTrace trace(database->connection().handle(),
                             [&](const std::string& sql) { statements.push_back(sql); });
        DataService service(std::move(database), true);
    }
    // One BEGIN and one COMMIT in all: every table, index and trigger of a new file is created in
    // a single transaction.
    EXPECT_EQ(std::count(statements.begin(), statements.end(), "BEGIN IMMEDIATE TRANSACTION;"), 1);
    EXPECT_EQ(std::count(statements.begin(), statements.end(), "COMMIT TRANSACTION;"), 1);

    PlainConnection view(file());
    for (const char* table :
         {"settings", "notebook", "notebookRow", "history", "history_fts", "history_fts_vocab",
          "history_deleted_entry", "history_deleted_run"}) {
        EXPECT_TRUE(view.names("table").contains(table)) << table;
    }
    EXPECT_EQ(view.names("trigger"), expectedTriggers);
    EXPECT_EQ(view.names("index"), expectedIndexes);
    // 11 is the current version, the same figure the newer-version message reports.
    EXPECT_EQ(view.value("SELECT number FROM settings WHERE key = 'db_version'"), "11");
    EXPECT_EQ(view.value("PRAGMA journal_mode"), "wal");

    // A second connection through Database, whose getTableSchema gives each column's type and a
    // flag set only on the key column.
    Database database(file(), false);
    database.openDatabase();
    const std::map<std::string, std::map<std::string, SchemaColumn>> tables = {
        {"settings",
         {{"key", {"TEXT", true}}, {"number", {"NUMBER"}}, {"text", {"TEXT"}}, {"real", {"REAL"}}}},
        {"notebook",
         {{"id", {"TEXT", true}},
          {"name", {"TEXT"}},
          {"updated", {"NUMBER"}},
          {"uploadedTimestamp", {"NUMBER"}},
          {"ckRecordId", {"TEXT"}},
          {"folder", {"TEXT"}},
          {"deleted", {"NUMBER"}}}},
        {"notebookRow",
         {{"id", {"TEXT", true}},
          {"itemOrder", {"NUMBER"}},
          {"text", {"TEXT"}},
          {"type", {"NUMBER"}},
          {"notebookId", {"TEXT"}},
          {"uploadedTimestamp", {"NUMBER"}},
          {"ckRecordId", {"TEXT"}},
          {"deleted", {"NUMBER"}}}},
    };
    for (const auto& [table, columns] : tables) {
        EXPECT_EQ(database.getTableSchema(table), columns) << table;
    }

    // The full-text index follows the table through its triggers.
    database.execute(
        "INSERT INTO history (id, cmd, pwd, user, host) VALUES ('a', 'git push', '/src', 'ann', "
        "'box')");
    // 'push' is found in cmd and 'host:box' limits the match to the host column, so one row shows
    // the insert trigger indexed both columns.
    const auto found = database.execute(
        "SELECT rowid FROM history_fts WHERE history_fts MATCH 'push' AND history_fts MATCH "
        "'host:box'");
    EXPECT_EQ(found.rows.size(), 1u);
    // "git push" is two terms in cmd, so the vocabulary table has two rows for it.
    EXPECT_EQ(database.execute("SELECT term FROM history_fts_vocab WHERE col = 'cmd' ORDER BY term")
                  .rows.size(),
              2u);
}

TEST_F(MigrationTest, VersionOneFilePassesThroughEveryStepKeepingItsRows) {
    PlainConnection(file()).run(fixture("db-version-1.sql"));
    // Opened before migrating so that it can read each committed state while the service's
    // connection works.
    PlainConnection view(file());
    std::vector<Layout> layouts;
    {
        Database database(file(), false);
        database.openDatabase();
        // The file as each step left it, seen from another connection when the next begins.
        StatementTrace trace(database.connection().handle(), [&](const std::string& sql) {
            if (sql == "BEGIN IMMEDIATE TRANSACTION;") {
                layouts.push_back(layoutOf(view));
            }
        });
        DataService::migrate(database);
    }
    layouts.push_back(layoutOf(view));

    // The last transaction is the index upkeep's and the trigger repair's.
    const std::vector<Layout> expected = {
        {"1", false, "12", "3", "5"},  {"2", true, "13", "3", "5"},   {"3", false, "15", "3", "5"},
        {"4", false, "15", "6", "8"},  {"5", false, "15", "7", "8"},  {"6", false, "15", "7", "8"},
        {"7", false, "15", "7", "8"},  {"8", false, "15", "7", "8"},  {"9", false, "15", "7", "8"},
        {"10", false, "15", "7", "8"}, {"11", false, "15", "7", "8"}, {"11", false, "15", "7", "8"},
    };
    // Eleven transactions, ten steps from 1 to 11 and the upkeep, plus the final state; e.g. the
    // second entry shows version 2 with the cloudKitDelete table and 13 history columns, and the
    // third shows that table gone and history at 15.
    EXPECT_EQ(layouts, expected);

    EXPECT_EQ(view.names("index"), expectedIndexes);
    EXPECT_EQ(view.names("trigger"), expectedTriggers);
    // The upkeep replaced the fixture's trigger by one that fires only for changes of the indexed
    // columns.
    EXPECT_NE(view.value("SELECT sql FROM sqlite_master WHERE name = 'history_au'")
                  .find("AFTER UPDATE OF cmd, pwd, user, host"),
              std::string::npos);
    // Only the creation of a new file makes the vocabulary table.
    EXPECT_FALSE(view.names("table").contains("history_fts_vocab"));

    // The rows survive every step, with uploadedTimestamp left NULL.
    EXPECT_EQ(view.column("SELECT cmd || '|' || ifnull(uploadedTimestamp, 'NULL') FROM history "
                          "ORDER BY id"),
              (std::vector<std::string>{"git status|NULL", "make -j4|NULL"}));
    // The full-text index covers rows that existed before it, joined back to history by rowid.
    EXPECT_EQ(view.value("SELECT id FROM history_fts JOIN history ON history.rowid = "
                         "history_fts.rowid WHERE history_fts MATCH 'make'"),
              "0000000000000000000000a2");
    EXPECT_EQ(view.value("SELECT text FROM settings WHERE key = 'history-exclude-expression'"),
              "^secret");
    EXPECT_EQ(view.value("SELECT name || ':' || ifnull(folder, 'NULL') FROM notebook"),
              "Deploy:NULL");
}

// A settings table whose db_version is missing, text, NULL or not a whole number gives no version
// to migrate from.
TEST_F(MigrationTest, SettingsWithoutAVersionNumberFailTheService) {
    const char* cases[] = {
        "",
        "INSERT INTO settings (key, text) VALUES ('db_version', '6');",
        "INSERT INTO settings (key, number) VALUES ('db_version', NULL);",
        "INSERT INTO settings (key, number) VALUES ('db_version', 6.5);",
    };
    for (const char* setup : cases) {
        // Each case starts from a folder of its own, so one case's file cannot leak into the next.
        fs::remove_all(file().parent_path());
        PlainConnection(file()).run(
            std::string("CREATE TABLE settings (key TEXT PRIMARY KEY, number NUMBER, text TEXT, "
                        "real REAL);") +
            setup);
        try {
            DataService service;
            ADD_FAILURE() << "opened with " << setup;
        } catch (const ApplicationError& error) {
            EXPECT_EQ(error.errorCase(), ApplicationError::Case::internalError);
            EXPECT_STREQ(error.what(), "Cannot get the database version.");
        }
        // The failure comes before any change: the file still has only its settings table.
        EXPECT_EQ(PlainConnection(file()).names("table"), std::set<std::string>{"settings"})
            << setup;
    }
}

// Version 12 is newer than the build, and the file also carries an obsolete index and the old
// update trigger, to show the upkeep runs anyway.
TEST_F(MigrationTest, NewerVersionIsLoggedAndUsedAfterUpkeep) {
    createCurrentFile(
        std::string("UPDATE settings SET number = 12 WHERE key = 'db_version';"
                    "DROP INDEX history_cmd_id; CREATE INDEX history_cmd ON history(cmd);"
                    "DROP TRIGGER history_au;") +
        oldUpdateTrigger);
    // Sends the log to standard error, where StandardErrorCapture collects it for the checks
    // below.
    ScopedEnvironment logToStderr("KORVANE_LOG_STDERR", "1");
    StandardErrorCapture log;
    {
        DataService service;
        // A write after opening works, so the newer file is used, not refused.
        service.saveSettingNumber("k", 1);
    }
    EXPECT_NE(log.text().find(" error [org.korvane.Korvane:Application] "), std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("database version 12 is newer than this build supports (11); "
                              "continuing read-compatible\n"),
              std::string::npos)
        << log.text();

    PlainConnection view(file());
    // The version stays 12: a newer file is never set back to the build's own version.
    EXPECT_EQ(view.value("SELECT number FROM settings WHERE key = 'db_version'"), "12");
    EXPECT_EQ(view.value("SELECT number FROM settings WHERE key = 'k'"), "1");
    // history_cmd is gone and history_cmd_id is back, and the trigger is narrowed, although no
    // migration step ran.
    EXPECT_EQ(view.names("index"), expectedIndexes);
    EXPECT_NE(view.value("SELECT sql FROM sqlite_master WHERE name = 'history_au'")
                  .find("AFTER UPDATE OF"),
              std::string::npos);
}

TEST_F(MigrationTest, ObsoleteIndexesGiveWayToTheExpectedOnes) {
    createCurrentFile(
        "DROP INDEX history_cmd_id; DROP INDEX notebookRow_notebookId;"
        "CREATE INDEX history_cmd ON history(cmd);"
        "CREATE INDEX history_sessionId ON history(sessionId);");
    { DataService service; }
    // Set equality shows both that the obsolete history_cmd and history_sessionId are dropped and
    // that the two missing indexes are created again.
    EXPECT_EQ(PlainConnection(file()).names("index"), expectedIndexes);
}

// Every recorded command opens the file, so its checks read the schema once.
TEST_F(MigrationTest, CurrentFileIsOnlyReadAndItsSchemaOnce) {
    { DataService service; }
    // The first service makes a current file; only the second opening is traced.
    const std::vector<std::string> statements = statementsOfOpening();
    ASSERT_FALSE(statements.empty());
    for (const auto& sql : statements) {
        // Only SELECTs: opening a current file starts no transaction and writes nothing.
        EXPECT_TRUE(sql.starts_with("SELECT ")) << sql;
    }
    // Exactly one statement reads sqlite_master, so all schema checks share one read.
    EXPECT_EQ(std::count_if(statements.begin(), statements.end(),
                            [](const std::string& sql) {
                                return sql.find("sqlite_master") != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(statements);
}

// The sync bookkeeping marks rows as uploaded all the time; only changes of the indexed
// columns may re-index a row.
TEST_F(MigrationTest, OldUpdateTriggerIsNarrowedToTheIndexedColumns) {
    createCurrentFile(
        std::string("DROP TRIGGER history_au;") + oldUpdateTrigger +
        "INSERT INTO history (id, cmd, pwd, user, host) VALUES ('a', 'git push', '/src', 'ann', "
        "'box');");
    // The raw blocks of the full-text index as hex, so any re-indexing of the row changes the
    // string.
    const auto indexData = [&] {
        return PlainConnection(file()).value(
            "SELECT group_concat(id || ':' || hex(block)) FROM history_fts_data");
    };
    // Changes only the sync columns uploadedTimestamp and ckRecordId, with a different value on
    // each call.
    const auto markUploaded = [&](int when) {
        PlainConnection(file()).run(
            "UPDATE history SET uploadedTimestamp = " + std::to_string(when) + ", ckRecordId = 'r" +
            std::to_string(when) + "'");
    };
    // The old trigger re-indexes the row for any change.
    const auto before = indexData();
    markUploaded(1);
    // Precondition: the old trigger does rewrite the index for a change outside the indexed
    // columns.
    ASSERT_NE(indexData(), before);

    { DataService service; }
    EXPECT_NE(PlainConnection(file())
                  .value("SELECT sql FROM sqlite_master WHERE name = 'history_au'")
                  .find("AFTER UPDATE OF cmd, pwd, user, host ON history"),
              std::string::npos);
    const auto repaired = indexData();
    markUploaded(2);
    // With the narrowed trigger, the same kind of sync change leaves the index untouched.
    EXPECT_EQ(indexData(), repaired);

    PlainConnection view(file());
    // A change of cmd still re-indexes: "pull" is found and "push" is gone.
    view.run("UPDATE history SET cmd = 'git pull'");
    EXPECT_EQ(view.value("SELECT count(*) FROM history_fts WHERE history_fts MATCH 'pull'"), "1");
    EXPECT_EQ(view.value("SELECT count(*) FROM history_fts WHERE history_fts MATCH 'push'"), "0");
}

// Another process may change a row at any moment: between dropping the full-text trigger and
// creating it again, the index would miss that change. Every schema change of the upkeep runs
// inside one immediate transaction.
TEST_F(MigrationTest, IndexUpkeepAndTriggerRepairRunInsideOneTransaction) {
    createCurrentFile(std::string("DROP TRIGGER history_au;") + oldUpdateTrigger +
                      "DROP INDEX history_cmd_id;");
    const std::vector<std::string> statements = statementsOfOpening();
    // Index of the first statement starting with `prefix`, or the number of statements when none
    // does.
    const auto position = [&](std::string_view prefix) {
        return std::find_if(statements.begin(), statements.end(),
                            [&](const std::string& sql) { return sql.starts_with(prefix); }) -
               statements.begin();
    };
    const auto begin = position("BEGIN IMMEDIATE");
    const auto commit = position("COMMIT");
    // Ensures a COMMIT was found; a missing BEGIN makes its position the end, and every change
    // below then fails the comparison with it.
    ASSERT_LT(commit, static_cast<std::ptrdiff_t>(statements.size()));
    for (const char* change : {"CREATE INDEX IF NOT EXISTS history_cmd_id", "DROP TRIGGER",
                               "CREATE TRIGGER IF NOT EXISTS history_au"}) {
        // Each repair, the index creation and the trigger's drop and re-creation, lies strictly
        // between BEGIN and COMMIT.
        const auto at = position(change);
        EXPECT_GT(at, begin) << change;
        EXPECT_LT(at, commit) << change;
    }
    EXPECT_EQ(PlainConnection(file()).names("index"), expectedIndexes);
    EXPECT_EQ(PlainConnection(file()).names("trigger"), expectedTriggers);
}

// Step 4 alters notebook, then fails on the missing notebookRow: the whole step is undone and
// the file keeps the version of the last committed step, from which the next open resumes.
TEST_F(MigrationTest, FailingStepRollsBackAndKeepsTheLastCommittedVersion) {
    // A version 1 file without notebookRow, which step 4 needs.
    PlainConnection(file()).run(fixture("db-version-1.sql") + "DROP TABLE notebookRow;");
    try {
        DataService service;
        FAIL() << "opened";
    } catch (const FileSystemError& error) {
        // The message names the file and SQLite's error.
        EXPECT_EQ(std::string(error.what()), "Cannot open the database “" + file().string() +
                                                 "”: no such table: notebookRow.");
    }
    {
        PlainConnection view(file());
        // Version 3 with notebook at its old 3 columns: step 4's change of notebook was rolled
        // back, and "0" columns is the missing notebookRow.
        EXPECT_EQ(layoutOf(view), (Layout{"3", false, "15", "3", "0"}));
        // A notebookRow of five columns, as version 1 has it, so the next opening can go on from
        // step 4.
        view.run(
            "CREATE TABLE notebookRow (id TEXT PRIMARY KEY, itemOrder NUMBER, text TEXT, "
            "type NUMBER, notebookId TEXT);");
    }
    { DataService service; }
    PlainConnection view(file());
    // Reopening resumes at version 3 and reaches 11 with the full column counts.
    EXPECT_EQ(layoutOf(view), (Layout{"11", false, "15", "7", "8"}));
}

// A version 6 file gets the prefix indexes in one step: the index is built again from the
// rows, finds what it found before, and keeps following the table through the triggers, also
// for a program that knows nothing of the prefix indexes (a build of version 6 opens the file
// as newer and reads and writes it with the same statements).
TEST_F(MigrationTest, VersionSixFileGetsThePrefixIndexesKeepingItsMatches) {
    // A version 6 file: history_fts made again without prefix indexes, the indexes of later steps
    // dropped, and row c deleted so the index must not keep it.
    createCurrentFile(
        "DROP TABLE history_fts;"
        "CREATE VIRTUAL TABLE history_fts USING fts5 (cmd, pwd, user, host, content = history, "
        "content_rowid = rowid);"
        "DROP INDEX history_live_session; DROP INDEX history_live_failure;"
        "UPDATE settings SET number = 6 WHERE key = 'db_version';"
        "INSERT INTO history (id, cmd, pwd, user, host) VALUES "
        "('a', 'git push', '/home/annika', 'annika', 'box'), "
        "('b', 'annotate x', '/srv', 'root', 'anvil'), ('c', 'ls', '/tmp', 'root', 'box');"
        "DELETE FROM history WHERE id = 'c';");
    const auto matches = [&](PlainConnection& view, const std::string& query) {
        return view.column(
            "SELECT history.id FROM history_fts JOIN history ON history.rowid = history_fts.rowid "
            "WHERE history_fts MATCH '" +
            query + "' ORDER BY history.id");
    };
    // Prefix queries of one to three letters and more, a plain term, and column filters on one and
    // on two columns.
    const std::string queries[] = {"ann*",           "an*", "a*", "ls", "push", "pwd:ann*",
                                   "{user host}:an*"};
    std::map<std::string, std::vector<std::string>> before;
    {
        PlainConnection view(file());
        for (const auto& query : queries) {
            before[query] = matches(view, query);
        }
    }
    // Precondition: "an*" finds a through annika and b through annotate and anvil.
    ASSERT_EQ(before["an*"], (std::vector<std::string>{"a", "b"}));

    // One transaction for the rebuild, one for each step after it.
    std::vector<std::string> statements = statementsOfOpening();
    // Five transactions: the rebuild in step 6 to 7 and the four steps after it; no upkeep
    // transaction is needed.
    EXPECT_EQ(std::count(statements.begin(), statements.end(), "BEGIN IMMEDIATE TRANSACTION;"), 5);
    PlainConnection view(file());
    EXPECT_EQ(view.value("SELECT number FROM settings WHERE key = 'db_version'"), "11");
    EXPECT_NE(view.value("SELECT sql FROM sqlite_master WHERE name = 'history_fts'")
                  .find("prefix = '1 2 3'"),
              std::string::npos);
    EXPECT_EQ(view.value("SELECT count(*) FROM history_fts_config WHERE k = 'version'"), "1");
    for (const auto& query : queries) {
        EXPECT_EQ(matches(view, query), before[query]) << query;
    }
    view.run(
        "INSERT INTO history (id, cmd, pwd, user, host) VALUES ('d', 'anew', '/', 'pi', 'box');"
        "UPDATE history SET cmd = 'git pull' WHERE id = 'a';"
        "DELETE FROM history WHERE id = 'b';");
    // d matches "anew"; a still matches through its pwd and user after cmd became "git pull"; b is
    // gone after its delete.
    EXPECT_EQ(matches(view, "an*"), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(matches(view, "pu*"), (std::vector<std::string>{"a"}));
    // sqlite3_exec stops at the first error, so "ok" comes back only if the check passes; a failed
    // check gives "none".
    EXPECT_EQ(view.value("INSERT INTO history_fts(history_fts, rank) VALUES('integrity-check', 1); "
                         "SELECT 'ok'"),
              "ok");
}

// The live-row indexes come in one step and hold exactly the live rows; the writes of a build
// that does not know them keep them up to date.
TEST_F(MigrationTest, VersionSevenFileGetsTheLiveRowIndexes) {
    // Of the rows, only a and b are live: c is deleted, d has an empty cmd and e a NULL one.
    createCurrentFile(
        "DROP INDEX history_live_cmd; DROP INDEX history_live_pwd; DROP INDEX history_live_host;"
        "DROP INDEX history_live_shell; DROP INDEX history_tombstone_upload;"
        "DROP INDEX history_live_session; DROP INDEX history_live_failure;"
        "UPDATE settings SET number = 7 WHERE key = 'db_version';"
        "INSERT INTO history (id, cmd, pwd, host, shell, deleted) VALUES "
        "('a', 'ls', '/home', 'box', 'zsh', NULL), ('b', 'make', '/src', 'box', 'zsh', 0), "
        "('c', 'rm x', '/tmp', 'pi', 'bash', 1), ('d', '', '/tmp', 'pi', 'bash', NULL), "
        "('e', NULL, '/tmp', 'pi', 'bash', NULL);");
    const std::vector<std::string> statements = statementsOfOpening();
    // Four transactions, one for each step from 7 to 11.
    EXPECT_EQ(std::count(statements.begin(), statements.end(), "BEGIN IMMEDIATE TRANSACTION;"), 4);
    PlainConnection view(file());
    EXPECT_EQ(view.value("SELECT number FROM settings WHERE key = 'db_version'"), "11");
    EXPECT_EQ(view.names("index"), expectedIndexes);
    const std::string live =
        " WHERE cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0)";
    // INDEXED BY makes the query fail when that index cannot serve it, and column() turns a
    // failure into an empty list, so a wrong index shows as a mismatch.
    const auto indexed = [&](const std::string& index, const std::string& column) {
        return view.column("SELECT " + column + " FROM history INDEXED BY " + index + live +
                           " ORDER BY " + column);
    };
    EXPECT_EQ(indexed("history_live_cmd", "cmd"), (std::vector<std::string>{"ls", "make"}));
    EXPECT_EQ(indexed("history_live_host", "host"), (std::vector<std::string>{"box", "box"}));
    // An older build's write: a row that stops being live leaves the indexes.
    view.run(
        "UPDATE history SET deleted = 1 WHERE id = 'a';"
        "INSERT INTO history (id, cmd, pwd, host, shell) VALUES ('f', 'vi', '/etc', 'pi', 'sh');");
    // After a is deleted and f added, the live rows are b and f.
    EXPECT_EQ(indexed("history_live_pwd", "pwd"), (std::vector<std::string>{"/etc", "/src"}));
    EXPECT_EQ(indexed("history_live_shell", "shell"), (std::vector<std::string>{"sh", "zsh"}));
    // integrity_check also compares each index with its table.
    EXPECT_EQ(view.value("PRAGMA integrity_check"), "ok");
}

// The quarter-hour run counts come in one step, counted from the rows already there, and the
// writes of a build that does not know them (plain statements on the file) keep them exact.
TEST_F(MigrationTest, VersionEightFileGetsTheQuarterHourCounts) {
    // Quarters of 900 seconds: quarter 1 (900 to 1799) has a with exit 0 and b with exit 2,
    // quarter 2 has e with no exit code and g with 130; c is deleted, d has an empty cmd, and f at
    // 0, h with the text 'noon' and i at 253402300800 get no listed quarter.
    createCurrentFile(
        "DROP TRIGGER history_quarter_ai; DROP TRIGGER history_quarter_ad;"
        "DROP TRIGGER history_quarter_au; DROP TABLE history_quarter;"
        "DROP INDEX history_tombstone_upload;"
        "DROP INDEX history_live_session; DROP INDEX history_live_failure;"
        "UPDATE settings SET number = 8 WHERE key = 'db_version';"
        "INSERT INTO history (id, cmd, timestamp, exitCode, deleted) VALUES "
        "('a', 'ls', 900, 0, NULL), ('b', 'make', 1799, 2, 0), ('c', 'rm x', 1000, 0, 1), "
        "('d', '', 1000, 0, NULL), ('e', 'vi', 1800, NULL, NULL), ('f', 'cat', 0, 0, NULL), "
        "('g', 'sleep 9', 1801.5, 130, NULL), ('h', 'top', 'noon', 0, NULL), "
        "('i', 'du', 253402300800, 0, NULL);");
    const std::vector<std::string> statements = statementsOfOpening();
    // Three transactions, one for each step from 8 to 11.
    EXPECT_EQ(std::count(statements.begin(), statements.end(), "BEGIN IMMEDIATE TRANSACTION;"), 3);
    PlainConnection view(file());
    EXPECT_EQ(view.value("SELECT number FROM settings WHERE key = 'db_version'"), "11");
    EXPECT_EQ(view.names("trigger"), expectedTriggers);
    const auto counts = [&] {
        return view.column(
            "SELECT quarter || ':' || runs || ' ' || withExit || ' ' || succeeded || ' ' || "
            "failed || ' ' || interrupted FROM history_quarter WHERE runs > 0 ORDER BY quarter");
    };
    // Quarter 2 shows g's 130 counted as having an exit and as interrupted, not as failed.
    EXPECT_EQ(counts(), (std::vector<std::string>{"1:2 2 1 1 0", "2:2 1 0 0 1"}));
    view.run(
        "UPDATE history SET deleted = 1 WHERE id = 'a';"
        "UPDATE history SET timestamp = 950, exitCode = 130 WHERE id = 'e';"
        "UPDATE history SET cmd = 'rm y', deleted = 0 WHERE id = 'c';"
        "INSERT INTO history (id, cmd, timestamp, exitCode) VALUES ('j', 'ps', 3600, 1);"
        "DELETE FROM history WHERE id = 'g';");
    // Quarter 1 loses a and gains e (moved to 950 with 130) and the undeleted c, giving 3 runs: b
    // failed, c succeeded, e interrupted; quarter 2 is left with no runs and is filtered out, and
    // j at 3600 opens quarter 4 as failed.
    EXPECT_EQ(counts(), (std::vector<std::string>{"1:3 3 1 1 1", "4:1 1 0 1 0"}));
}

// The tombstone index comes in one step and holds exactly the tombstones; the writes of a
// build that does not know it keep it up to date.
TEST_F(MigrationTest, VersionNineFileGetsTheTombstoneIndex) {
    // Tombstones are the rows with deleted = 1: a, not yet uploaded, and c, uploaded at 4.
    createCurrentFile(
        "DROP INDEX history_tombstone_upload;"
        "DROP INDEX history_live_session; DROP INDEX history_live_failure;"
        "UPDATE settings SET number = 9 WHERE key = 'db_version';"
        "INSERT INTO history (id, timestamp, uploadedTimestamp, deleted) VALUES "
        "('a', 1, NULL, 1), ('b', 2, NULL, 0), ('c', 3, 4, 1), ('d', 5, NULL, NULL);");
    const std::vector<std::string> statements = statementsOfOpening();
    // Two transactions, one for each step from 9 to 11.
    EXPECT_EQ(std::count(statements.begin(), statements.end(), "BEGIN IMMEDIATE TRANSACTION;"), 2);
    PlainConnection view(file());
    EXPECT_EQ(view.value("SELECT number FROM settings WHERE key = 'db_version'"), "11");
    EXPECT_EQ(view.names("index"), expectedIndexes);
    const auto indexed = [&] {
        return view.column(
            "SELECT id FROM history INDEXED BY history_tombstone_upload WHERE deleted = 1 "
            "ORDER BY uploadedTimestamp, timestamp");
    };
    EXPECT_EQ(indexed(), (std::vector<std::string>{"a", "c"}));
    view.run(
        "UPDATE history SET deleted = 1, cmd = NULL WHERE id = 'b';"
        "UPDATE history SET deleted = 0 WHERE id = 'c';"
        "INSERT INTO history (id, timestamp, deleted) VALUES ('e', 0, 1);");
    // NULL upload times sort first, by timestamp: e at 0, a at 1, b at 2; c is live again and
    // leaves the index.
    EXPECT_EQ(indexed(), (std::vector<std::string>{"e", "a", "b"}));
    EXPECT_EQ(view.value("PRAGMA integrity_check"), "ok");
}

// The session-order indexes of the corrections come in one step and hold exactly the live
// rows and the live failed runs; the writes of a build that does not know them keep them up
// to date.
TEST_F(MigrationTest, VersionTenFileGetsTheSessionOrderIndexes) {
    createCurrentFile(
        "DROP INDEX history_live_session; DROP INDEX history_live_failure;"
        "UPDATE settings SET number = 10 WHERE key = 'db_version';"
        "INSERT INTO history (id, cmd, sessionId, timestamp, histId, exitCode, deleted) VALUES "
        "('a', 'ls', 's', 5, 2, 0, NULL), ('b', 'mk', 's', 5, 1, 2, 0), "
        "('c', 'rm', 's', 3, 9, 1, 1), ('d', '', 's', 1, 1, 1, NULL), "
        "('e', 'cd', 's', 4, 4, 130, NULL), ('f', 'vi', 't', 1, 1, 127, NULL);");
    const std::vector<std::string> statements = statementsOfOpening();
    // A single transaction, for the step from 10 to 11.
    EXPECT_EQ(std::count(statements.begin(), statements.end(), "BEGIN IMMEDIATE TRANSACTION;"), 1);
    PlainConnection view(file());
    EXPECT_EQ(view.value("SELECT number FROM settings WHERE key = 'db_version'"), "11");
    EXPECT_EQ(view.names("index"), expectedIndexes);
    const std::string live =
        " WHERE cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0)";
    // A failed run is a live row with a nonzero exit code other than 130, 141 and 146.
    const std::string failed = live + " AND exitCode <> 0 AND exitCode NOT IN (130, 141, 146)";
    const auto indexed = [&](const std::string& index, const std::string& where) {
        return view.column("SELECT id FROM history INDEXED BY " + index + where +
                           " ORDER BY sessionId, timestamp, histId");
    };
    // Live rows ordered by session, time and histId: in s, e at 4, then b and a at 5 by histId 1
    // and 2; then f in t.
    EXPECT_EQ(indexed("history_live_session", live),
              (std::vector<std::string>{"e", "b", "a", "f"}));
    // e's 130 does not count as failed and c is deleted, leaving b and f.
    EXPECT_EQ(indexed("history_live_failure", failed), (std::vector<std::string>{"b", "f"}));
    view.run(
        "UPDATE history SET deleted = 1 WHERE id = 'b';"
        "UPDATE history SET exitCode = 1 WHERE id = 'a';"
        "INSERT INTO history (id, cmd, sessionId, timestamp, histId, exitCode) VALUES "
        "('g', 'cc', 's', 0, 7, 141);");
    // b deleted leaves the order, and g at time 0 comes first in s.
    EXPECT_EQ(indexed("history_live_session", live),
              (std::vector<std::string>{"g", "e", "a", "f"}));
    // a now fails with 1; g's 141 does not count as a failure.
    EXPECT_EQ(indexed("history_live_failure", failed), (std::vector<std::string>{"a", "f"}));
    EXPECT_EQ(view.value("PRAGMA integrity_check"), "ok");
}

}  // namespace
