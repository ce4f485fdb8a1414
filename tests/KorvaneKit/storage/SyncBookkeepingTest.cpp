// The sync engine's bookkeeping: the upload queue, the row to send, upload marks, fetched
// records and batches, the table schema, and queueing everything again.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "HistoryStoreTestSupport.h"
#include "KorvaneKit/storage/Transactions.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// The upload queue as one statement over all groups; the service reads it group by group.
std::string referenceQueue(bool onlyDeletions) {
    // Keeps rows with no upload mark, or only those with deleted = 1. Under DESC the term deleted
    // = 1 puts true first, false next and NULL last, because SQLite sorts NULL lowest. Likewise
    // timestamp DESC puts rows without a timestamp at the end of their group. The empty string in
    // the middle leaves the WHERE clause unchanged when all rows are wanted.
    return std::string("SELECT id, deleted FROM history\nWHERE uploadedTimestamp IS NULL ") +
           (onlyDeletions ? "AND deleted = 1" : "") +
           "\nORDER BY (deleted = 1) DESC, timestamp DESC\nLIMIT 1000";
}

class SyncBookkeepingTest : public ::testing::Test {
  protected:
    // Returns the queue's ids, read as text from column 0, in the order the service returned them.
    std::vector<std::string> queueIds(bool onlyDeletions) {
        std::vector<std::string> ids;
        for (const auto& row : service_.getNotUploadedHistoryRecords(onlyDeletions).rows) {
            ids.push_back(*row.at(0).text());
        }
        return ids;
    }

    // The queue must hold the rows of the one-statement form in its order. Rows that tie on
    // the sort key (the group and the timestamp) have no order of their own, so each run of
    // equal keys is compared as a set.
    void expectQueueLikeOneStatement(bool onlyDeletions) {
        // Turns a result into runs of consecutive ids that share a sort key. Each id's key is
        // looked up in the whole table rather than in the result, because the queue returns only
        // id and deleted and so has no timestamp.
        const auto keyed = [&](const DatabaseResult& result) {
            std::map<std::string, std::pair<int, std::optional<int64_t>>> keyOf;
            for (const auto& row :
                 service_.execute("SELECT id, deleted, timestamp FROM history").rows) {
                // Group numbers follow the reference order: deleted = 1 is 0, any other non-null
                // flag (such as 2) is 1, and a NULL flag is 2.
                const int group = row[1].isNull()                         ? 2
                                  : row[1] == DatabaseValue::fromInt64(1) ? 0
                                                                          : 1;
                keyOf[*row[0].text()] = {group, row[2].number()};
            }
            std::vector<std::pair<std::pair<int, std::optional<int64_t>>, std::set<std::string>>>
                runs;
            for (const auto& row : result.rows) {
                const std::string id = *row.at(0).text();
                // A new run starts whenever the key changes, so a key met again after another key
                // makes a second run, and the order between runs is still checked. Example:
                // tombstones A and B with NULL timestamps, then live C at 300, give the runs {A,
                // B} and {C}.
                if (runs.empty() || runs.back().first != keyOf.at(id)) {
                    runs.push_back({keyOf.at(id), {}});
                }
                runs.back().second.insert(id);
            }
            return runs;
        };
        const DatabaseResult actual = service_.getNotUploadedHistoryRecords(onlyDeletions);
        const DatabaseResult expected = service_.execute(referenceQueue(onlyDeletions));
        EXPECT_EQ(actual.names, expected.names);
        EXPECT_EQ(actual.rows.size(), expected.rows.size());
        EXPECT_EQ(keyed(actual), keyed(expected));
    }

    TemporaryContainer container_;
    // Posts are kept in memory, so a test sees at once whether one was made.
    InMemoryEnv env_;
    // Declared after container_ and env_, so C++ builds both of them before service_, which is
    // given env_ and the application database path.
    TestDataService service_{DataService::applicationDatabasePath(), env_};
};

TEST_F(SyncBookkeepingTest, UploadQueueListsTombstonesThenOtherRowsThenRowsWithoutFlagNewestFirst) {
    insertRow(service_, {.id = "old", .timestamp = 100});
    insertRow(service_, {.id = "new", .timestamp = 300});
    insertRow(service_, {.id = "undated", .timestamp = std::nullopt});
    insertRow(service_, {.id = "uploaded", .timestamp = 400, .uploadedTimestamp = 401});
    // deleted = 2 is not a tombstone: it sorts among the live rows by its timestamp.
    insertRow(service_, {.id = "two", .timestamp = 200, .deleted = 2});
    insertRow(service_, {.id = "legacy new", .timestamp = 500, .deleted = std::nullopt});
    insertRow(service_, {.id = "legacy old", .timestamp = 50, .deleted = std::nullopt});
    insertRow(service_, tombstoneOf("tombstone", "history-t"));
    insertRow(service_, {.id = "dated tombstone", .timestamp = 10, .deleted = 1});
    // Carries an upload mark, so it stays out of both queues even though it is a tombstone.
    insertRow(service_, {.id = "uploaded tombstone", .uploadedTimestamp = 5, .deleted = 1});

    // Trace: the unuploaded tombstones come first, "dated tombstone" (timestamp 10) ahead of
    // tombstoneOf's row. Flags 0 and 2 follow together by timestamp (300, 200, 100), then
    // "undated". The NULL-flag rows come last (500, then 50). Both rows with an upload mark are
    // left out.
    EXPECT_EQ(queueIds(false),
              (std::vector<std::string>{"dated tombstone", "tombstone", "new", "two", "old",
                                        "undated", "legacy new", "legacy old"}));
    EXPECT_EQ(queueIds(true), (std::vector<std::string>{"dated tombstone", "tombstone"}));
    expectQueueLikeOneStatement(false);
    expectQueueLikeOneStatement(true);
    // The queue carries only the two columns that the reference statement selects.
    EXPECT_EQ(service_.getNotUploadedHistoryRecords(false).names,
              (std::vector<std::string>{"id", "deleted"}));
}

TEST_F(SyncBookkeepingTest, UploadQueueStopsAtAThousandRowsWhereverTheGroupsEnd) {
    // One transaction wraps all 2,100 inserts.
    WriteTransaction transaction(service_.database());
    for (int n = 0; n < 1500; ++n) {
        insertRow(service_, {.id = "live" + std::to_string(n), .timestamp = 1000 + n});
    }
    for (int n = 0; n < 300; ++n) {
        insertRow(service_, tombstoneOf("tombstone" + std::to_string(n), std::nullopt));
        insertRow(
            service_,
            {.id = "legacy" + std::to_string(n), .timestamp = 5000 + n, .deleted = std::nullopt});
    }
    transaction.commit();

    const auto ids = queueIds(false);
    // Trace: 300 tombstones fill places 0 to 299. Live rows follow newest first, live1499 at place
    // 300, and the remaining 700 places end at live800 (1499 - 699). No NULL-flag legacy row is
    // reached, although each is newer than every live row.
    ASSERT_EQ(ids.size(), 1000u);
    EXPECT_EQ(ids[300], "live1499");
    EXPECT_EQ(ids[999], "live800");
    expectQueueLikeOneStatement(false);
    // With deletions only, the 300 tombstones make up the whole queue, under the cap.
    expectQueueLikeOneStatement(true);

    // With more tombstones than the cap, the queue is tombstones only.
    service_.execute(
        "UPDATE history SET cmd = NULL, timestamp = NULL, deleted = 1 WHERE id LIKE 'live%'");
    const DatabaseResult queue = service_.getNotUploadedHistoryRecords(false);
    ASSERT_EQ(queue.rows.size(), 1000u);
    for (const auto& row : queue.rows) {
        EXPECT_EQ(row.at(1), DatabaseValue::fromInt64(1));
    }
}

// The tombstones come from their own index, so that a first upload, where every row waits,
// does not step over all the waiting rows on each refill to find the few tombstones.
TEST_F(SyncBookkeepingTest, UploadQueueFindsTheWaitingTombstonesThroughTheirOwnIndex) {
    // The deletions-only form of the queue, with the group term dropped because every row it keeps
    // has deleted = 1.
    std::string plan;
    for (const auto& row : service_
                               .execute("EXPLAIN QUERY PLAN SELECT id, deleted FROM history\n"
                                        "WHERE uploadedTimestamp IS NULL AND deleted = 1\n"
                                        "ORDER BY timestamp DESC\nLIMIT 1000")
                               .rows) {
        // Column 3 of EXPLAIN QUERY PLAN is each step's detail text; a NULL adds an empty line.
        plan += row.at(3).text().value_or("") + "\n";
    }
    // The plan must look rows up through history_tombstone_upload by equality on
    // uploadedTimestamp.
    EXPECT_NE(plan.find("USING INDEX history_tombstone_upload (uploadedTimestamp=?)"),
              std::string::npos)
        << plan;
    // No temporary B-tree means the timestamp order comes from the index, with no separate sort
    // step.
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_F(SyncBookkeepingTest, UploadMarkLandsOnlyWhileTheRowIsInTheUploadedDeletionState) {
    insertRow(service_, {.id = "live"});
    insertRow(service_, {.id = "deleted after sending"});
    insertRow(service_, tombstoneOf("tombstone", "history-tombstone"));
    // Marks a row with 77 and reads back its upload mark; the flag says which deletion state the
    // mark is meant for.
    const auto mark = [&](const std::string& id, bool deletion) {
        service_.updateHistoryRecord(DatabaseValue::fromString(id), DatabaseValue::fromInt64(77),
                                     deletion);
        return readRow(service_, id)->uploadedTimestamp;
    };

    // A deletion mark on a live row does not land; the call after it, flagged live, does.
    EXPECT_EQ(mark("live", true), std::nullopt);
    EXPECT_EQ(mark("live", false), 77);
    service_.deleteHistory("deleted after sending");
    // Deleted after its live form was sent: the live mark misses the new tombstone, which keeps
    // waiting in the deletions queue.
    EXPECT_EQ(mark("deleted after sending", false), std::nullopt);
    const auto waiting = queueIds(true);
    EXPECT_EQ(std::set<std::string>(waiting.begin(), waiting.end()),
              (std::set<std::string>{"deleted after sending", "tombstone"}));
    EXPECT_EQ(mark("tombstone", true), 77);

    // 1234.9 seconds is stored as 1234, so the fraction is dropped; the record id is stored along
    // with it.
    service_.setHistoryUploaded("live", "history-live", dateFromSecondsSince1970(1234.9));
    EXPECT_EQ(readRow(service_, "live")->uploadedTimestamp, 1234);
    EXPECT_EQ(readRow(service_, "live")->ckRecordId, "history-live");
}

// Many marks at once give what the same marks one after another give: rows in either
// deletion state, deleted-null rows, unknown ids, a row marked twice (the later mark wins) and
// in both states, across more marks than one statement takes.
TEST_F(SyncBookkeepingTest, ManyUploadMarksAtOnceEqualTheSameMarksOneAfterAnother) {
    insertRow(service_, {.id = "live"});
    insertRow(service_, {.id = "null flag", .deleted = std::nullopt});
    insertRow(service_, {.id = "already", .uploadedTimestamp = 5});
    insertRow(service_, tombstoneOf("tombstone", "history-tombstone"));
    // live takes 10, misses 11 (a deletion mark) and then takes 17. tombstone misses 13, then
    // takes 14 and 18. "unknown" matches no row.
    std::vector<UploadMark> marks = {
        {"live", 10, false},      {"live", 11, true},      {"null flag", 12, false},
        {"tombstone", 13, false}, {"tombstone", 14, true}, {"unknown", 15, false},
        {"already", 16, false},   {"live", 17, false},     {"tombstone", 18, true},
    };
    // Even rows are live and odd rows are tombstones, and every third mark is flagged as a
    // deletion, so some marks match their row's state and some do not. Every seventh row gets a
    // second, later mark: row 0 misses 100 and takes 5000, and row 7 misses 107 and takes 5007.
    for (int i = 0; i < 1200; ++i) {
        const std::string id = "row " + std::to_string(i);
        if (i % 2 == 0) {
            insertRow(service_, {.id = id});
        } else {
            insertRow(service_, tombstoneOf(id, std::nullopt));
        }
        marks.push_back({id, 100 + i, i % 3 == 0});
        if (i % 7 == 0) {
            marks.push_back({id, 5000 + i, i % 2 == 1});
        }
    }
    const auto uploaded = [&] {
        std::map<std::string, std::optional<int64_t>> byId;
        for (const auto& row : service_.execute("SELECT id, uploadedTimestamp FROM history").rows) {
            byId[*row[0].text()] = row[1].number();
        }
        return byId;
    };
    const auto before = uploaded();

    {
        WriteTransaction transaction(service_.database());
        // The reference result: each mark applied alone, in list order, inside one transaction.
        for (const UploadMark& mark : marks) {
            service_.updateHistoryRecord(DatabaseValue::fromString(mark.id),
                                         DatabaseValue::fromInt(mark.timestamp), mark.deletion);
        }
        transaction.commit();
    }
    const auto oneByOne = uploaded();
    // At least one mark must have landed, or both runs could agree by changing nothing.
    ASSERT_NE(oneByOne, before);

    // Puts every row's mark back to its snapshot value, so the batch starts from the same state.
    for (const auto& [id, timestamp] : before) {
        service_.execute("UPDATE history SET uploadedTimestamp = ? WHERE id = ?",
                         {DatabaseValue::fromInt(timestamp), DatabaseValue::fromString(id)});
    }
    ASSERT_EQ(uploaded(), before);
    {
        WriteTransaction transaction(service_.database());
        // The batch form must reach the same end state, including the skipped marks and the
        // later-wins marks.
        service_.updateHistoryRecords(marks);
        transaction.commit();
    }
    EXPECT_EQ(uploaded(), oneByOne);
    EXPECT_EQ(uploaded().at("live"), 17);
    EXPECT_EQ(uploaded().at("tombstone"), 18);
    // Upload marks must leave the full-text index in step with the table.
    EXPECT_TRUE(fullTextIndexMatchesTable(service_));
}

TEST_F(SyncBookkeepingTest, RecordToSendHasEveryColumnOnlyWhileItWaits) {
    insertRow(service_, {.id = "waiting", .cmd = "make"});
    insertRow(service_, {.id = "uploaded", .uploadedTimestamp = 9});

    // A waiting row comes back as one row holding every column of history; a row with an upload
    // mark, or a missing id, gives no row.
    const DatabaseResult result =
        service_.getHistoryRecordToSend(DatabaseValue::fromString("waiting"));
    ASSERT_EQ(result.rows.size(), 1u);
    std::map<std::string, DatabaseValue> byName;
    for (size_t i = 0; i < result.names.size(); ++i) {
        byName[result.names[i]] = result.rows[0][i];
    }
    // 15 names, the same count that getHistoryTableSchema reports.
    EXPECT_EQ(byName.size(), 15u);
    EXPECT_EQ(byName["cmd"], DatabaseValue::fromString("make"));
    EXPECT_EQ(byName["shell"], DatabaseValue::fromString("zsh"));
    EXPECT_TRUE(byName["uploadedTimestamp"].isNull());

    EXPECT_TRUE(
        service_.getHistoryRecordToSend(DatabaseValue::fromString("uploaded")).rows.empty());
    EXPECT_TRUE(service_.getHistoryRecordToSend(DatabaseValue::fromString("missing")).rows.empty());
}

TEST_F(SyncBookkeepingTest, HistoryTableSchemaIsReadOnceForTheService) {
    const auto schema = service_.getHistoryTableSchema();
    EXPECT_EQ(schema.size(), 15u);
    EXPECT_EQ(schema.at("id"), (SchemaColumn{"TEXT", true}));
    EXPECT_EQ(schema.at("timestamp"), (SchemaColumn{"NUMBER", false}));

    // Adding a column through the same service does not change what it returns, because the schema
    // is read once and kept.
    service_.execute("ALTER TABLE history ADD COLUMN extra TEXT");
    EXPECT_EQ(service_.getHistoryTableSchema(), schema);
    // A service built afterwards reads the table again and sees 16 columns.
    TestDataService fresh(DataService::applicationDatabasePath());
    EXPECT_EQ(fresh.getHistoryTableSchema().size(), 16u);
}

TEST_F(SyncBookkeepingTest, FetchedRecordsOverwriteGivenColumnsButNeverReviveATombstone) {
    insertRow(service_, {.id = "live", .cmd = "ls", .uploadedTimestamp = 3, .ckRecordId = "r"});
    insertRow(service_, tombstoneOf("deleted here", "history-deleted"));
    const auto rowsBefore = readRow(service_, "deleted here");

    // Only the named columns change, so ckRecordId keeps "r".
    service_.replaceHistory({"id", "cmd", "uploadedTimestamp"},
                            {DatabaseValue::fromString("live"), DatabaseValue::fromString("make"),
                             DatabaseValue::fromInt64(8)});
    // The column order in the list need not match the table. deleted = 0 does not revive the
    // tombstone, which stays exactly as it was read before.
    service_.replaceHistory({"cmd", "id", "deleted"}, {DatabaseValue::fromString("rm -rf /"),
                                                       DatabaseValue::fromString("deleted here"),
                                                       DatabaseValue::fromInt64(0)});
    // An unknown id inserts a new row; uploadedTimestamp was not given, so it stays NULL.
    service_.replaceHistory({"id", "cmd", "timestamp"},
                            {DatabaseValue::fromString("new"), DatabaseValue::fromString("pwd"),
                             DatabaseValue::fromInt64(42)});

    StoredRow live{.id = "live", .cmd = "make", .uploadedTimestamp = 8, .ckRecordId = "r"};
    EXPECT_EQ(readRow(service_, "live"), live);
    EXPECT_EQ(readRow(service_, "deleted here"), rowsBefore);
    const auto inserted = readRow(service_, "new");
    EXPECT_EQ(inserted->cmd, "pwd");
    EXPECT_EQ(inserted->timestamp, 42);
    EXPECT_EQ(inserted->uploadedTimestamp, std::nullopt);
    // Two matches, for "live" and "new": the full-text index follows both the overwritten cmd and
    // the insert.
    EXPECT_EQ(fullTextMatches(service_, "make OR pwd"), 2);
    EXPECT_TRUE(fullTextIndexMatchesTable(service_));
}

// Column names come from records fetched over the network; only history's own names, each
// once, id among them, one value each, ever reach a statement.
TEST_F(SyncBookkeepingTest, FetchedRecordsWithAnyOtherShapeAreRejectedBeforeAnyStatement) {
    insertRow(service_, {.id = "a", .cmd = "ls"});
    const auto text = [](const char* value) { return DatabaseValue::fromString(value); };
    struct Case {
        const char* what;
        std::vector<std::string> columns;
        std::vector<DatabaseValue> values;
    };
    // Each case breaks one rule: a name that is not exactly one of history's columns as written, a
    // column or id given twice, no id, only id, no columns, or a count of values that differs from
    // the count of names.
    const std::vector<Case> cases = {
        {"injected statement",
         {"id", "cmd) VALUES ('x', 'y'); DROP TABLE history; --"},
         {text("a"), text("b")}},
        {"closing quote", {"id", "cmd\" = 'owned', \"pwd"}, {text("a"), text("b")}},
        {"quoted name", {"id", "\"cmd\""}, {text("a"), text("b")}},
        {"other case", {"id", "CMD"}, {text("a"), text("b")}},
        {"trailing blank", {"id", "cmd "}, {text("a"), text("b")}},
        {"qualified name", {"id", "history.cmd"}, {text("a"), text("b")}},
        {"hidden column", {"id", "rowid"}, {text("a"), DatabaseValue::fromInt64(1)}},
        {"unknown column", {"id", "extra"}, {text("a"), text("b")}},
        {"column twice", {"id", "cmd", "cmd"}, {text("a"), text("b"), text("c")}},
        {"id twice", {"id", "id", "cmd"}, {text("a"), text("b"), text("c")}},
        {"no id", {"cmd", "pwd"}, {text("a"), text("b")}},
        {"only id", {"id"}, {text("a")}},
        {"no columns", {}, {}},
        {"fewer values", {"id", "cmd"}, {text("a")}},
        {"more values", {"id", "cmd"}, {text("a"), text("b"), text("c")}},
    };
    // Names and SQL of every table, index and trigger, to catch a statement that dropped or
    // created one.
    const std::string schema = "SELECT name, sql FROM sqlite_master ORDER BY name";
    const auto schemaBefore = service_.execute(schema).rows;
    const auto rowBefore = readRow(service_, "a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is tried alone, then as the second record of a batch whose first record is
        // well-formed.
        EXPECT_THROW(service_.replaceHistory(c.columns, c.values), DatabaseError);
        EXPECT_THROW(
            service_.applyFetchedHistory(
                {{{"id", "cmd"}, {text("fetched"), text("git pull")}}, {c.columns, c.values}},
                {"a"}),
            DatabaseError);
        // After the throw, the schema is unchanged and row "a" is untouched. The batch's
        // well-formed record is not written, so the whole batch is rejected, and no transaction is
        // left open.
        EXPECT_EQ(service_.execute(schema).rows, schemaBefore);
        EXPECT_EQ(readRow(service_, "a"), rowBefore);
        EXPECT_FALSE(service_.recordExists("fetched"));
        EXPECT_FALSE(service_.database().connection().isInTransaction());
    }
}

// Two machines recorded one identifier before they synced (same start second, host, session and
// number): the fetched record takes its id, and the live command here moves to the id a local
// save would have moved it to, waiting for upload, so that both stay on both machines. A row of
// the same command, or a tombstone, is not a meeting of two commands.
TEST_F(SyncBookkeepingTest, AFetchedRecordMeetingAnotherLiveCommandMovesThatOneToADerivedID) {
    // The id a local save would move "c" to for the command "make deploy".
    const std::string moved = service_.derivedHistoryID("c", "make deploy");
    struct Case {
        const char* what;
        std::optional<StoredRow> here;         // the row under "c" before the fetch
        std::optional<StoredRow> atDerivedID;  // the row under `moved` before the fetch
        std::optional<StoredRow> expectedMoved;
    };
    const StoredRow local{.id = "c",
                          .cmd = "make deploy",
                          .pwd = "/srv",
                          .uploadedTimestamp = 5,
                          .ckRecordId = "history-c"};
    // The expected moved row: the local row under the derived id, with both upload fields cleared
    // so it waits for upload.
    StoredRow copy = local;
    copy.id = moved;
    copy.uploadedTimestamp = std::nullopt;
    copy.ckRecordId = std::nullopt;
    // Already holds the fetched command, so no two commands meet: the fetch overwrites it and
    // nothing moves.
    StoredRow same = local;
    same.cmd = "git pull";
    // The derived id already holds the moved row with its own upload mark, and that row is kept as
    // it is.
    StoredRow storedThere = copy;
    storedThere.uploadedTimestamp = 7;
    const Case cases[] = {
        {"another live command", local, std::nullopt, copy},
        {"the same command", same, std::nullopt, std::nullopt},
        {"a tombstone", tombstoneOf("c", "history-c"), std::nullopt, std::nullopt},
        {"moved there already", local, storedThere, storedThere},
        {"deleted there", local, tombstoneOf(moved, std::nullopt),
         tombstoneOf(moved, std::nullopt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table.
        service_.execute("DELETE FROM history");
        for (const auto& row : {c.here, c.atDerivedID}) {
            if (row) {
                insertRow(service_, *row);
            }
        }

        // One fetched live record under "c", with another command and upload mark 11, and no
        // deletions.
        service_.applyFetchedHistory(
            {{{"id", "cmd", "uploadedTimestamp", "deleted"},
              {DatabaseValue::fromString("c"), DatabaseValue::fromString("git pull"),
               DatabaseValue::fromInt64(11), DatabaseValue::fromInt64(0)}}},
            {});

        const auto fetched = readRow(service_, "c");
        ASSERT_TRUE(fetched);
        // c.here is set in every case. Only the tombstone case has deleted = 1, and that row must
        // not change.
        if (c.here->deleted == 1) {
            EXPECT_EQ(fetched, c.here) << "a tombstone stays";
        } else {
            EXPECT_EQ(fetched->cmd, "git pull");
            EXPECT_EQ(fetched->uploadedTimestamp, 11);
        }
        // nullopt where no move should happen, meaning the derived id stays empty.
        EXPECT_EQ(readRow(service_, moved), c.expectedMoved);
        EXPECT_TRUE(fullTextIndexMatchesTable(service_));
    }
}

// One command run in two shells of one session at one second and number meets itself under
// one identifier: the second run went to a derived one. A fetched record under that identifier
// moves the run there along the path a local save takes, past rows of the same command in
// another shell, so that every run stays and saving it again finds its row.
TEST_F(SyncBookkeepingTest, AFetchedRecordMovesARunOfAnotherShellAlongTheLocalSavesPath) {
    using Entry = std::pair<std::string, std::string>;  // command, shell
    struct Case {
        const char* what;
        std::vector<Entry> saved;  // saved here in this order, all under the identifier "x"
        Entry fetched;
    };
    const Case cases[] = {
        {"the same command of another shell", {{"echo SAMECMD", "zsh"}}, {"echo SAMECMD", "bash"}},
        {"past the same command of another shell",
         {{"echo SAMECMD", "zsh"}, {"echo SAMECMD", "bash"}},
         {"echo DIFFERENT", "zsh"}},
        {"past another command of the same shell",
         {{"echo SAMECMD", "zsh"}, {"echo OTHER", "zsh"}},
         {"echo DIFFERENT", "bash"}},
    };
    // Every run has the id "x" and the same other arguments; only the command and the shell
    // differ.
    const auto item = [](const Entry& entry) {
        return HistoryItem("x", 1, entry.first, dateFromSecondsSince1970(1'700'000'000), "/a", "S1",
                           "ann", "box", 0, "/a", 0, entry.second);
    };
    // IS NOT 1 also counts rows whose deleted is NULL as live.
    const std::string live = "SELECT count(*) FROM history WHERE deleted IS NOT 1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service_.execute("DELETE FROM history");
        std::set<std::string> ids;
        for (const Entry& entry : c.saved) {
            ids.insert(service_.saveHistory(item(entry)));
        }
        // Each saved run got an id of its own, so every run after the first went to a derived id.
        ASSERT_EQ(ids.size(), c.saved.size());
        service_.execute("UPDATE history SET uploadedTimestamp = 5");

        service_.applyFetchedHistory(
            {{{"id", "cmd", "shell", "uploadedTimestamp", "deleted"},
              {DatabaseValue::fromString("x"), DatabaseValue::fromString(c.fetched.first),
               DatabaseValue::fromString(c.fetched.second), DatabaseValue::fromInt64(11),
               DatabaseValue::fromInt64(0)}}},
            {});

        const auto fetched = readRow(service_, "x");
        ASSERT_TRUE(fetched);
        EXPECT_EQ(Entry(fetched->cmd.value_or(""), fetched->shell.value_or("")), c.fetched);
        // One live row more than was saved: the fetched record took "x", and the run it displaced
        // moved on instead of being replaced.
        EXPECT_EQ(firstNumber(service_, live), static_cast<int64_t>(c.saved.size() + 1));
        // Each run saved again meets its own row and changes nothing.
        for (const Entry& entry : c.saved) {
            SCOPED_TRACE(entry.first + " in " + entry.second);
            // saveHistory returns the id of the row the run meets. The count checked after the
            // loop shows that no row was added.
            const std::string id = service_.saveHistory(item(entry));
            const auto row = readRow(service_, id);
            ASSERT_TRUE(row);
            EXPECT_EQ(Entry(row->cmd.value_or(""), row->shell.value_or("")), entry);
        }
        EXPECT_EQ(firstNumber(service_, live), static_cast<int64_t>(c.saved.size() + 1));
        EXPECT_TRUE(fullTextIndexMatchesTable(service_));
    }
}

// A newer version may have added a column; the table's own schema, not a compiled list,
// says which names a fetched record may carry.
TEST_F(SyncBookkeepingTest, FetchedRecordsMayCarryAColumnThatANewerSchemaAdded) {
    // The new column exists only in the table; a service reopened afterwards reads it from the
    // schema.
    service_.execute("ALTER TABLE history ADD COLUMN tags TEXT");
    TestDataService reopened(DataService::applicationDatabasePath(), env_);

    reopened.replaceHistory({"id", "cmd", "tags"},
                            {DatabaseValue::fromString("a"), DatabaseValue::fromString("ls"),
                             DatabaseValue::fromString("files")});

    EXPECT_EQ(firstNumber(reopened,
                          "SELECT count(*) FROM history WHERE id = 'a' AND "
                          "cmd = 'ls' AND tags = 'files'"),
              1);
    // A name absent from the table still throws, even on the newer schema.
    EXPECT_THROW(reopened.replaceHistory({"id", "labels"}, {DatabaseValue::fromString("a"),
                                                            DatabaseValue::fromString("x")}),
                 DatabaseError);
}

// A deletion from another machine leaves the tombstone a deletion here leaves, already
// uploaded, whether the row was live, a tombstone or never here: the same record saved again
// (a listing imported again) then stays deleted.
TEST_F(SyncBookkeepingTest, FetchedBatchAppliesUpsertsThenLeavesUploadedTombstonesAndPostsNothing) {
    insertRow(service_, {.id = "gone", .cmd = "vim notes"});
    insertRow(service_, tombstoneOf("tombstone", "history-tombstone"));
    // Created after the inserts, so only posts from the fetched batch count.
    HistoryChangedSignals signals(env_);

    // One upsert and three deletions: a live row, an existing tombstone and an id that was never
    // stored.
    service_.applyFetchedHistory(
        {{{"id", "cmd", "uploadedTimestamp"},
          {DatabaseValue::fromString("fetched"), DatabaseValue::fromString("git pull"),
           DatabaseValue::fromInt64(11)}}},
        {"gone", "tombstone", "never stored"});

    EXPECT_EQ(readRow(service_, "fetched")->uploadedTimestamp, 11);
    for (const std::string id : {"gone", "tombstone", "never stored"}) {
        const auto row = readRow(service_, id);
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->deleted, 1) << id;
        EXPECT_FALSE(row->cmd) << id;
        EXPECT_FALSE(row->timestamp) << id;
        // Each deletion leaves a tombstone that already has an upload mark, so none of them waits
        // in the upload queue.
        EXPECT_TRUE(row->uploadedTimestamp) << id;
    }
    // The existing tombstone keeps its record id.
    EXPECT_EQ(readRow(service_, "tombstone")->ckRecordId, "history-tombstone");
    EXPECT_EQ(fullTextMatches(service_, "vim"), 0);
    EXPECT_TRUE(fullTextIndexMatchesTable(service_));
    // Applying fetched changes posts no history-changed notification.
    EXPECT_TRUE(signals.none());

    // Saving the deleted record again finds the tombstone and leaves it deleted, adding nothing to
    // the full-text index.
    service_.saveHistory(HistoryItem("gone", 1, "vim notes", std::nullopt, "", "", "me", "box",
                                     std::nullopt, "", std::nullopt, "zsh"));
    EXPECT_EQ(readRow(service_, "gone")->deleted, 1);
    EXPECT_EQ(fullTextMatches(service_, "vim"), 0);
}

TEST_F(SyncBookkeepingTest, ClearingAllUploadMarksQueuesEveryRowAgainAndPosts) {
    // Both of these rows already carry an upload mark: one live row and one tombstone.
    insertRow(service_, {.id = "live", .uploadedTimestamp = 4});
    insertRow(service_, {.id = "tombstone", .uploadedTimestamp = 5, .deleted = 1});
    // A row that waits already stays as it is.
    insertRow(service_, {.id = "waiting", .timestamp = 1});
    const auto waiting = readRow(service_, "waiting");
    EXPECT_EQ(queueIds(false), std::vector<std::string>{"waiting"});
    HistoryChangedSignals signals(env_);

    // Clears every upload mark, so the tombstone leads the queue and the live rows follow it.
    service_.clearAllUploadedRecords();

    EXPECT_EQ(queueIds(false), (std::vector<std::string>{"tombstone", "live", "waiting"}));
    EXPECT_EQ(readRow(service_, "waiting"), waiting);
    EXPECT_TRUE(signals.arrived());
}

TEST_F(SyncBookkeepingTest, ClearingWithASettingStoresBothOrNeither) {
    insertRow(service_, {.id = "a", .uploadedTimestamp = 4});
    insertRow(service_, {.id = "b", .uploadedTimestamp = 5});
    HistoryChangedSignals signals(env_);

    // Clears the marks and stores the setting together; both show afterwards, along with the post.
    service_.clearAllUploadedRecords("migration.historyV3", 1);
    EXPECT_EQ(queueIds(false).size(), 2u);
    EXPECT_EQ(service_.getSettingInteger("migration.historyV3"), 1);
    EXPECT_TRUE(signals.arrived());

    // A setting that cannot be written takes the cleared marks back with it.
    service_.execute("UPDATE history SET uploadedTimestamp = 9");
    service_.execute("DELETE FROM settings WHERE key = 'migration.historyV3'");
    // The trigger makes any insert into settings fail, so writing the setting throws.
    service_.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
    signals.reset();
    EXPECT_THROW(service_.clearAllUploadedRecords("migration.historyV3", 1), DatabaseError);
    // An empty queue means every mark is still 9: the clearing was undone together with the failed
    // setting.
    EXPECT_TRUE(queueIds(false).empty());
    EXPECT_EQ(readRow(service_, "a")->uploadedTimestamp, 9);
    EXPECT_EQ(service_.getSettingInteger("migration.historyV3"), std::nullopt);
    // A failed clear posts nothing.
    EXPECT_TRUE(signals.none());
}

}  // namespace
