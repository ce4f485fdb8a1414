// Deleting history: tombstones by id and by command text, the per-command queries of the
// secret finder, and the two wholesale wipes.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "HistoryStoreTestSupport.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/KeyedHash.h"
#include "KorvaneKit/storage/Schema.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

class HistoryDeletionsTest : public ::testing::Test {
  protected:
    // No statement of this service may carry more than 500 parameters: SQLite refuses it.
    void limitParametersTo500() {
        // sqlite3_limit lowers the bound on this connection only, so a statement with more than
        // 500 placeholders can't be prepared. Tests that pass more than 500 items then check that
        // the work is split.
        sqlite3_limit(service_.connection().handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 500);
    }

    int64_t count(const std::string& where) {
        // The where text is pasted into the query, so callers pass SQL. count("TRUE") counts every
        // row, tombstones included.
        return firstNumber(service_, "SELECT count(*) FROM history WHERE " + where);
    }

    // Declared before env_ and service_, so it is built before them and destroyed after them.
    TemporaryContainer container_;
    // Posts are kept in memory, so a test sees at once whether one was made.
    InMemoryEnv env_;
    TestDataService service_{DataService::applicationDatabasePath(), env_};
};

// Builds names such as id7 or "cmd 7". The tests rely on these exact forms; for example,
// substr(id, 3) strips the "id".
std::string numbered(const std::string& prefix, int n) {
    return prefix + std::to_string(n);
}

TEST_F(HistoryDeletionsTest, TombstoneKeepsOnlyIdAndRecordNameAndLeavesTheFullTextIndex) {
    insertRow(service_, {.id = "a",
                         .cmd = "curl --token zebrafish https://example.org",
                         .uploadedTimestamp = 1'700'000'100,
                         .ckRecordId = "history-a"});
    insertRow(service_, {.id = "b", .cmd = "echo zebrafish"});
    HistoryChangedSignals signals(env_);

    service_.deleteHistory("a");

    // The tombstone keeps only id "a" and record name "history-a". Row b still matches zebrafish,
    // so only a's terms leave the index, and the vocabulary table shows that curl and token are
    // gone entirely.
    EXPECT_EQ(readRow(service_, "a"), tombstoneOf("a", "history-a"));
    EXPECT_EQ(readRow(service_, "b")->cmd, "echo zebrafish");
    EXPECT_EQ(fullTextMatches(service_, "zebrafish"), 1);
    EXPECT_EQ(fullTextMatches(service_, "curl"), 0);
    EXPECT_EQ(firstNumber(service_,
                          "SELECT count(*) FROM history_fts_vocab WHERE term IN ('curl', 'token')"),
              0);
    EXPECT_TRUE(fullTextIndexMatchesTable(service_));
    EXPECT_TRUE(signals.arrived());

    // The deletion waits for upload (again, once uploaded); a missing id changes nothing.
    service_.execute("UPDATE history SET uploadedTimestamp = 5 WHERE id = 'a'");
    // Deleting again after the upload must reset the row to the bare tombstone, dropping
    // uploadedTimestamp 5. "missing" matches nothing and adds no row, so the count stays at 2.
    service_.deleteHistory(std::vector<std::string>{"a", "missing"});
    EXPECT_EQ(readRow(service_, "a"), tombstoneOf("a", "history-a"));
    EXPECT_EQ(count("TRUE"), 2);
    // recordExists is true for a tombstone, not only for live rows.
    EXPECT_TRUE(service_.recordExists("a"));
}

TEST_F(HistoryDeletionsTest, DeletingByIdsTombstonesEveryListedRowAndNoOther) {
    limitParametersTo500();
    std::vector<std::string> ids;
    for (int n = 0; n < 1200; ++n) {
        insertRow(service_, {.id = numbered("id", n), .cmd = numbered("cmd ", n)});
        if (n % 2 == 0) {
            ids.push_back(numbered("id", n));
        }
    }
    // This makes 602 ids in all: 600 even ones, id0 a second time, and one that was never stored.
    // That is more than the 500-parameter limit allows in one statement.
    ids.push_back("id0");
    ids.push_back("never stored");
    HistoryChangedSignals signals(env_);

    service_.deleteHistory(ids);

    // substr(id, 3) takes the number after "id", so the 600 tombstones must be exactly the even
    // rows; for example, id1198 is one, but id1199 is not.
    EXPECT_EQ(count("deleted = 1 AND cmd IS NULL AND CAST(substr(id, 3) AS INTEGER) % 2 = 0"), 600);
    EXPECT_EQ(count("deleted = 0 AND cmd IS NOT NULL"), 600);
    EXPECT_EQ(count("TRUE"), 1200);
    EXPECT_TRUE(fullTextIndexMatchesTable(service_));
    EXPECT_TRUE(signals.arrived());

    signals.reset();
    // An empty list still posts a change signal.
    service_.deleteHistory(std::vector<std::string>{});
    EXPECT_TRUE(signals.arrived());
}

// 1,200 distinct texts need three statements of 500, 500 and 200 parameters; a text given
// twice is looked up once.
TEST_F(HistoryDeletionsTest, DeletingByCommandsGoesInChunksOfFiveHundredDistinctTexts) {
    limitParametersTo500();
    std::vector<std::string> commands;
    std::set<std::string> expectedIds;
    for (int n = 0; n < 1200; ++n) {
        commands.push_back(numbered("cmd ", n));
        insertRow(service_, {.id = numbered("id", n), .cmd = numbered("cmd ", n)});
        expectedIds.insert(numbered("id", n));
    }
    insertRow(service_, {.id = "second run", .cmd = "cmd 7"});
    insertRow(service_, {.id = "kept", .cmd = "cmd 7 --other"});
    insertRow(service_, tombstoneOf("gone", "history-gone"));
    expectedIds.insert("second run");
    commands.push_back("cmd 7");
    commands.push_back("cmd 7");

    // 1201 rows match: the 1200 numbered ones plus "second run", whose command is "cmd 7". "kept"
    // has a different command, and the tombstone has none.
    EXPECT_EQ(service_.countHistory(commands), 1201);
    EXPECT_EQ(service_.countHistory({}), 0);
    HistoryChangedSignals signals(env_);

    // The returned ids must be the 1201 deleted ones without duplicates, even though "cmd 7" was
    // listed three times and matched two rows.
    const auto ids = service_.deleteHistory(DataService::byCommands, commands);

    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), expectedIds);
    EXPECT_EQ(ids.size(), expectedIds.size());
    // There are 1202 tombstones: the 1201 just deleted plus "gone", which was one already.
    EXPECT_EQ(count("deleted = 1"), 1202);
    // The expected tombstone has no record name because "second run" never had one.
    EXPECT_EQ(readRow(service_, "second run"), tombstoneOf("second run", std::nullopt));
    EXPECT_EQ(readRow(service_, "kept")->cmd, "cmd 7 --other");
    EXPECT_TRUE(fullTextIndexMatchesTable(service_));
    EXPECT_TRUE(signals.arrived());

    // Tombstones no longer carry a command: nothing counts or is deleted again.
    EXPECT_EQ(service_.countHistory(commands), 0);
    EXPECT_TRUE(service_.deleteHistory(DataService::byCommands, commands).empty());
    signals.reset();
    EXPECT_TRUE(service_.deleteHistory(DataService::byCommands, {}).empty());
    EXPECT_TRUE(signals.arrived());
}

TEST_F(HistoryDeletionsTest, FailedDeletionChangesNothingAndPostsNothing) {
    insertRow(service_, {.id = "a", .cmd = "ls"});
    // A trigger that refuses every tombstone makes the deletion fail after its BEGIN.
    service_.execute(
        "CREATE TRIGGER refuse AFTER UPDATE OF deleted ON history BEGIN SELECT RAISE(ABORT, "
        "'refused'); END;");
    HistoryChangedSignals signals(env_);

    // Both the by-command path and the by-id path must fail on the trigger. Afterwards the row
    // keeps its command, no transaction is left open, and no signal is posted.
    EXPECT_THROW(service_.deleteHistory(DataService::byCommands, {"ls"}), DatabaseError);
    EXPECT_THROW(service_.deleteHistory("a"), DatabaseError);

    EXPECT_EQ(readRow(service_, "a")->cmd, "ls");
    EXPECT_FALSE(service_.database().connection().isInTransaction());
    EXPECT_TRUE(signals.none());
}

TEST_F(HistoryDeletionsTest, CommandSummariesCountRunsAndLatestStartOfEachCommand) {
    insertRow(service_, {.id = "1", .cmd = "ls", .timestamp = 10});
    insertRow(service_, {.id = "2", .cmd = "ls", .timestamp = 30});
    insertRow(service_, {.id = "3", .cmd = "ls", .timestamp = std::nullopt});
    insertRow(service_, {.id = "4", .cmd = "make", .timestamp = std::nullopt});
    insertRow(service_, {.id = "5", .cmd = ""});
    insertRow(service_, {.id = "6", .cmd = std::nullopt});
    insertRow(service_, tombstoneOf("7", "history-7"));

    // The test relies on no order of the summaries, so it sorts them by command before checking.
    auto summaries = service_.commandSummaries();
    std::sort(summaries.begin(), summaries.end(),
              [](const auto& a, const auto& b) { return a.command < b.command; });

    // Only ls and make produce summaries; the empty command, the NULL command and the tombstone
    // give none.
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].command, "ls");
    // ls ran three times. Its last start is the latest timestamp, 30; the run without a timestamp
    // counts as a run but doesn't move the last start.
    EXPECT_EQ(summaries[0].runs, 3);
    EXPECT_EQ(summaries[0].last, dateFromSecondsSince1970(30));
    EXPECT_EQ(summaries[1].command, "make");
    EXPECT_EQ(summaries[1].runs, 1);
    // The only run of make has no timestamp, so make has no last start.
    EXPECT_FALSE(summaries[1].last);

    EXPECT_TRUE(service_.recordExists("7"));
    // A row whose command is NULL still exists as a record, while id 8 was never stored.
    EXPECT_TRUE(service_.recordExists("6"));
    EXPECT_FALSE(service_.recordExists("8"));
}

// The secret finder stops its read of the summaries when its sheet closes: a stop while the
// statement runs, or before it starts, ends the read as cancelled; the next read is whole.
TEST_F(HistoryDeletionsTest, StoppedCommandSummariesEndAsCancelled) {
    insertRow(service_, {.id = "1", .cmd = "ls", .timestamp = 10});
    std::stop_source running;
    // SQLite calls this as each statement starts, and it requests a stop on the source passed as
    // context. The stop therefore lands while the summary read is running.
    const auto onStatement = [](unsigned, void* context, void*, void*) {
        static_cast<std::stop_source*>(context)->request_stop();
        return 0;
    };
    sqlite3_trace_v2(service_.connection().handle(), SQLITE_TRACE_STMT, onStatement, &running);
    EXPECT_THROW(service_.commandSummaries(running.get_token()), CancellationError);
    // A mask of 0 with no callback removes the trace, so later statements don't stop the source
    // again.
    sqlite3_trace_v2(service_.connection().handle(), 0, nullptr, nullptr);
    EXPECT_TRUE(running.stop_requested());

    std::stop_source before;
    // A source stopped beforehand also ends the read as cancelled.
    before.request_stop();
    EXPECT_THROW(service_.commandSummaries(before.get_token()), CancellationError);
    // A default stop_token can never be stopped, so this read returns the one summary.
    const auto summaries = service_.commandSummaries(std::stop_token());
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].runs, 1);
}

// The wipes clear the full-text index and the quarter counts in one step each instead of one
// trigger run per row; the end state must be the one that deleting the rows one by one
// through the triggers gives.
// Someone helping the user reads how many commands each deletion took, never which.
TEST_F(HistoryDeletionsTest, EachDeletionIsLoggedWithItsCountAndNoCommand) {
    insertRow(service_, {.id = "a", .cmd = "curl --token zebrafish"});
    insertRow(service_, {.id = "b", .cmd = "echo zebrafish"});
    insertRow(service_, {.id = "c", .cmd = "ls -l"});

    service_.deleteHistory(std::vector<std::string>{"a", "b"});
    service_.deleteHistory(DataService::byCommands, {"ls -l"});
    service_.deleteAllHistory();

    std::stringstream log;
    // Reads the newest log file, the last in Logger::logFiles(), whole into one string.
    log << std::ifstream(Logger::logFiles().back()).rdbuf();
    const std::string text = log.str();
    for (const char* line :
         {" deleted 2 commands from the history\n", " deleted 1 command from the history\n",
          " deleted the whole history\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // zebrafish and "ls -l" occur only in the deleted commands, so finding either would mean a
    // command reached the log.
    EXPECT_EQ(text.find("zebrafish"), std::string::npos) << text;
    EXPECT_EQ(text.find("ls -l"), std::string::npos) << text;
}

TEST_F(HistoryDeletionsTest, DeleteAllEndsLikeRowByRowDeletionAndKeepsTheIndexWorking) {
    TemporaryDirectory referenceFolder;
    // A second service on its own file serves as the reference. It is cleared with plain DELETE
    // statements, so its triggers run row by row.
    TestDataService reference(referenceFolder / "db.sqlite");
    for (TestDataService* service : {&service_, &reference}) {
        for (int n = 0; n < 50; ++n) {
            insertRow(*service, {.id = numbered("id", n), .cmd = numbered("git commit -m ", n)});
        }
        // Rows of several quarters, with and without exit codes, and a tombstone.
        service->execute(
            "UPDATE history SET timestamp = 1700000000 + 900 * (rowid % 7), "
            "exitCode = CASE rowid % 4 WHEN 0 THEN NULL WHEN 1 THEN 0 WHEN 2 THEN 1 ELSE 130 END");
        // id3 becomes a tombstone beforehand, so the wipe also meets a row that was already
        // deleted.
        service->execute("UPDATE history SET deleted = 1 WHERE id = 'id3'");
        service->execute("INSERT INTO notebook (id, name) VALUES ('n', 'Notes')");
        service->execute("INSERT INTO notebookRow (id, notebookId) VALUES ('r', 'n')");
        service->saveSettingReal("dbsync.lastdownloadedrecordate", 5);
    }
    HistoryChangedSignals signals(env_);
    // No trigger runs per row: that is what held the write lock for half a minute.
    int triggerRuns = 0;
    // SQLite reports each trigger program it enters as a statement whose text starts with "--
    // TRIGGER". This callback therefore counts the trigger runs during the wipe.
    const auto onStatement = [](unsigned, void* context, void*, void* text) {
        if (std::string_view(static_cast<const char*>(text)).starts_with("-- TRIGGER")) {
            ++*static_cast<int*>(context);
        }
        return 0;
    };
    sqlite3_trace_v2(service_.connection().handle(), SQLITE_TRACE_STMT, onStatement, &triggerRuns);

    service_.deleteAll();
    sqlite3_trace_v2(service_.connection().handle(), 0, nullptr, nullptr);
    // Zero trigger runs means the wipe cleared the index and the quarter counts without any
    // per-row trigger.
    EXPECT_EQ(triggerRuns, 0);
    reference.execute("DELETE FROM history");
    reference.execute("DELETE FROM notebook");
    reference.execute("DELETE FROM notebookRow");

    const std::string schema = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name";
    // Equal sqlite_master rows show that the set-aside trigger is back with the same SQL.
    EXPECT_EQ(service_.execute(schema).rows, reference.execute(schema).rows);
    const std::string quarters = "SELECT * FROM history_quarter ORDER BY quarter";
    EXPECT_EQ(service_.execute(quarters).rows, reference.execute(quarters).rows);
    // Both services keep seven history_quarter rows after the wipe, one per timestamp set above,
    // and the rows must match one for one.
    EXPECT_EQ(service_.execute(quarters).rows.size(), 7u);
    for (TestDataService* service : {&service_, &reference}) {
        EXPECT_EQ(firstNumber(*service, "SELECT count(*) FROM history"), 0);
        EXPECT_EQ(firstNumber(*service, "SELECT count(*) FROM notebook"), 0);
        EXPECT_EQ(firstNumber(*service, "SELECT count(*) FROM notebookRow"), 0);
        EXPECT_EQ(firstNumber(*service, "SELECT count(*) FROM history_fts_vocab"), 0);
        EXPECT_EQ(fullTextMatches(*service, "git"), 0);
        EXPECT_TRUE(fullTextIndexMatchesTable(*service));
        // The wipe keeps the last-download setting, unlike deleteAllHistory below.
        EXPECT_EQ(service->getSettingReal("dbsync.lastdownloadedrecordate"), 5);
    }
    // deleteAll posts no change signal.
    EXPECT_TRUE(signals.none());

    // The delete trigger is back: rows saved and removed later keep the index exact.
    insertRow(service_, {.id = "new", .cmd = "make install"});
    insertRow(service_, {.id = "newer", .cmd = "make check"});
    // Deleting "new" through the restored trigger must drop "install" from the index, while
    // "newer" keeps "make" matching once.
    service_.execute("DELETE FROM history WHERE id = 'new'");
    EXPECT_EQ(fullTextMatches(service_, "make"), 1);
    EXPECT_EQ(fullTextMatches(service_, "install"), 0);
    EXPECT_TRUE(fullTextIndexMatchesTable(service_));
}

TEST_F(HistoryDeletionsTest, DeleteAllHistoryKeepsNotebooksAndForgetsTheLastDownload) {
    insertRow(service_, {.id = "a", .cmd = "ls -la"});
    service_.execute("INSERT INTO notebook (id, name) VALUES ('n', 'Notes')");
    service_.saveSettingReal("dbsync.lastdownloadedrecordate", 5);
    service_.saveSettingNumber("redact-secrets", 0);
    HistoryChangedSignals signals(env_);

    service_.deleteAllHistory();

    // The history and its index end up empty, but the notebook stays. The last-download setting is
    // gone, and redact-secrets keeps its 0.
    EXPECT_EQ(count("TRUE"), 0);
    EXPECT_EQ(fullTextMatches(service_, "ls"), 0);
    EXPECT_TRUE(fullTextIndexMatchesTable(service_));
    EXPECT_EQ(firstNumber(service_, "SELECT count(*) FROM notebook"), 1);
    EXPECT_FALSE(service_.getSettingReal("dbsync.lastdownloadedrecordate"));
    EXPECT_EQ(service_.getSettingNumber("redact-secrets"), 0);
    EXPECT_TRUE(signals.none());
}

// A failure after the delete trigger was set aside rolls everything back, the trigger too.
TEST_F(HistoryDeletionsTest, FailedDeleteAllLeavesRowsIndexAndTriggerAsTheyWere) {
    insertRow(service_, {.id = "a", .cmd = "ls -la"});
    service_.execute("INSERT INTO notebook (id, name) VALUES ('n', 'Notes')");
    // Dropping notebookRow makes deleteAll throw. The schema snapshot taken next includes the
    // delete trigger, so comparing it afterwards shows the trigger was restored.
    service_.execute("DROP TABLE notebookRow");
    const std::string schema = "SELECT name, sql FROM sqlite_master ORDER BY name";
    const auto before = service_.execute(schema).rows;

    EXPECT_THROW(service_.deleteAll(), DatabaseError);

    EXPECT_FALSE(service_.database().connection().isInTransaction());
    EXPECT_EQ(service_.execute(schema).rows, before);
    EXPECT_EQ(count("TRUE"), 1);
    EXPECT_EQ(firstNumber(service_, "SELECT count(*) FROM notebook"), 1);
    EXPECT_EQ(fullTextMatches(service_, "ls"), 1);
    // Deleting through the trigger now keeps the index exact, so the trigger works again rather
    // than merely existing.
    service_.execute("DELETE FROM history");
    EXPECT_TRUE(fullTextIndexMatchesTable(service_));
}

// Whoever holds the database file holds the key of its fingerprints too: a fingerprint of a
// deleted command must not tell one password from another, even where secrets were stored in
// clear (redaction off). The deleted command stays deleted all the same.
TEST_F(HistoryDeletionsTest, FingerprintsOfDeletedRunsConfirmNoGuessedSecret) {
    // With redaction off, the passwords stay in the stored commands.
    service_.saveRedactSecretsEnabled(false);
    insertRow(service_, {.id = "a", .cmd = "mysql -u root -pTopSecret1 shop", .shell = "bash"});
    insertRow(service_, {.id = "b", .cmd = "mysql -u root -pOtherPass2 shop", .shell = "bash"});
    service_.deleteHistory(std::vector<std::string>{"a", "b"});

    // Each deletion table must hold a single fingerprint for both runs, so the fingerprint can't
    // tell TopSecret1 from OtherPass2.
    for (const std::string table : {"history_deleted_entry", "history_deleted_run"}) {
        const auto rows =
            service_
                .execute("SELECT DISTINCT fingerprint FROM " + table + " WHERE id IN ('a', 'b')")
                .rows;
        EXPECT_EQ(rows.size(), 1u) << table;
    }
    const HistoryItem listed("listed", 1, "mysql -u root -pTopSecret1 shop",
                             dateFromSecondsSince1970(1'700'000'000), "", "", "me", "box",
                             std::nullopt, "", std::nullopt, "bash");
    // Importing a run of a deleted command is refused, and the call returns false.
    EXPECT_FALSE(service_.saveImportedHistory(listed));
    // The count of 2 means both deleted runs match this command on bash and box, the OtherPass2
    // run too. With no row left undeleted, the refused import added nothing.
    EXPECT_EQ(service_.countHistoryRuns("mysql -u root -pTopSecret1 shop", "bash", "box"), 2);
    EXPECT_EQ(count("deleted IS NOT 1"), 0);
}

// Earlier versions kept the fingerprint of the command as stored: the entries they deleted
// stay deleted.
TEST_F(HistoryDeletionsTest, EntriesDeletedUnderEarlierFingerprintsStayDeleted) {
    service_.saveRedactSecretsEnabled(false);
    const std::string command = "mysql -u root -pTopSecret1 shop";
    insertRow(service_, {.id = "a", .cmd = "ls", .shell = "bash"});
    service_.deleteHistory("a");
    std::string key;
    // The key is stored as hex text, and each pair of digits becomes one byte; for example, "ff"
    // gives 255.
    const std::string hex = *service_.getSettingText("history.derivedIDKey");
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    // Hashes a message with keyedHash under that key and writes the digest as lowercase hex: two
    // digits per byte, high nibble first.
    const auto earlierFingerprint = [&](std::string message) {
        std::string text;
        for (const unsigned char byte : keyedHash(message, key)) {
            static constexpr char digits[] = "0123456789abcdef";
            text += digits[byte >> 4];
            text += digits[byte & 0xf];
        }
        return DatabaseValue::fromString(text);
    };
    using namespace std::string_literals;
    // The messages hold NUL separators, so they are built from std::string literals with the s
    // suffix, since a plain C string would end at the first NUL. These fingerprints cover the full
    // command, password included.
    service_.execute(
        "UPDATE history_deleted_entry SET fingerprint = ? WHERE id = 'a'",
        {earlierFingerprint("deleted history entry\0bash\0"s + "1700000000\0"s + command)});
    service_.execute("UPDATE history_deleted_run SET fingerprint = ? WHERE id = 'a'",
                     {earlierFingerprint("deleted history run\0box\0bash\0"s + command)});

    const HistoryItem listed("listed", 1, command, dateFromSecondsSince1970(1'700'000'000), "", "",
                             "me", "box", std::nullopt, "", std::nullopt, "bash");
    // Even against fingerprints made this way, the import is refused, and the one deleted run
    // still counts.
    EXPECT_FALSE(service_.saveImportedHistory(listed));
    EXPECT_EQ(service_.countHistoryRuns(command, "bash", "box"), 1);
    EXPECT_EQ(count("deleted IS NOT 1"), 0);
}

}  // namespace
