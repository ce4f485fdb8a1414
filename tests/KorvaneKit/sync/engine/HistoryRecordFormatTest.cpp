/*
 * Tests how history rows and cloud records convert into each other: record names map to history
 * IDs, rows become encrypted records, and fetched records become rows with an upload mark.
 * `historyID`, `record`, `historyRow` and `nextRecordZoneChangeBatch` are each called directly on
 * an engine from the `SyncEngineTest` fixture, and the engine log is checked for the lines each
 * call adds. The cases cover malformed names, unsendable rows, queue order, mistyped values,
 * out-of-range numbers and legacy plain records.
 */
#include <gtest/gtest.h>

#include "SyncEngineTestSupport.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using HistoryRecordFormatTest = testing::SyncEngineTest;

// The value of `column` in a fetched row; fails the test when the row has no such column.
DatabaseValue valueOf(const FetchedHistoryRecord& row, const std::string& column) {
    // Columns and values are parallel vectors, so the column's index also picks its value.
    const auto found = std::ranges::find(row.columns, column);
    EXPECT_NE(found, row.columns.end()) << column;
    // A default `DatabaseValue` is returned on a miss so the caller's comparison still runs after
    // the failure has been recorded.
    return found == row.columns.end()
               ? DatabaseValue()
               : row.values.at(static_cast<size_t>(found - row.columns.begin()));
}

// Each case compares the log line count before and after the call, so earlier cases' lines do not
// affect later ones.
TEST_F(HistoryRecordFormatTest, RecordNamesGiveHistoryIDs) {
    struct Case {
        std::string recordName;
        std::string recordType;
        std::string id;
        bool logged;
    };
    // As the cases show, the encrypted type yields the text after "history-" ("history-a-b" gives
    // "a-b"), even behind leading dashes, and otherwise returns the whole name and logs it. The
    // legacy "history" type returns names unchanged and never logs them.
    const std::vector<Case> cases = {
        {"history-a-b", "history_encrypted", "a-b", false},
        {"history-", "history_encrypted", "history-", true},
        {"--history-a-b", "history_encrypted", "a-b", false},
        {"-history--a", "history_encrypted", "-a", false},
        {"---", "history_encrypted", "---", true},
        {"encryptedname", "history_encrypted", "encryptedname", true},
        {"a-b", "history", "a-b", false},
        {"legacyname", "history", "legacyname", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.recordName + " " + test.recordType);
        const std::string line = "unexpected recordID " + test.recordName + "\n";
        const size_t before = testing::occurrences(engineLog(), line);
        EXPECT_EQ(KorvaneSyncEngine::historyID({test.recordName, KorvaneSyncEngine::zoneID()},
                                               test.recordType),
                  test.id);
        EXPECT_EQ(testing::occurrences(engineLog(), line), before + (test.logged ? 1 : 0));
    }
}

TEST_F(HistoryRecordFormatTest, ARowBecomesARecordOfItsTypedNonNullColumns) {
    dataService->execute(
        "INSERT INTO history (id, histId, cmd, timestamp, pwd, exitCode, elapsed, shell, deleted, "
        "ckRecordId) VALUES ('a-1', 7, 'ls -l', 1700000000, '/tmp', NULL, 2.5, 'zsh', 0, 'x')");
    auto engine = makeEngine();

    // Only the record ID is passed; the engine reads the row's columns itself.
    const auto record = engine->record(testing::SyncEngineTest::newZone("a-1"));

    ASSERT_TRUE(record);
    EXPECT_EQ(record->recordType, "history_encrypted");
    EXPECT_EQ(record->recordID, testing::SyncEngineTest::newZone("a-1"));
    // Every value of an encrypted record goes into `encryptedValues`; none stay plain.
    EXPECT_TRUE(record->plainValues.empty());
    // A real in a NUMBER column is not converted; NULLs and id, ckRecordId, deleted stay out.
    const cloud::RecordValues expected = {{"histId", int64_t{7}},
                                          {"cmd", std::string("ls -l")},
                                          {"timestamp", int64_t{1700000000}},
                                          {"pwd", std::string("/tmp")},
                                          {"shell", std::string("zsh")}};
    EXPECT_EQ(record->encryptedValues, expected);
}

// Three reasons for no record: a deleted row (logged as due for deletion), a row with an upload
// mark and an absent row; only the first writes a log line.
TEST_F(HistoryRecordFormatTest, RowsThatMustNotBeSentGiveNoRecord) {
    dataService->execute(
        "INSERT INTO history (id, cmd, timestamp, deleted, uploadedTimestamp) VALUES "
        "('gone', 'rm', 1, 1, NULL), ('sent', 'ls', 2, 0, 5)");
    auto engine = makeEngine();

    EXPECT_FALSE(engine->record(testing::SyncEngineTest::newZone("gone")));
    EXPECT_EQ(testing::occurrences(engineLog(), "record history-gone should be deleted\n"), 1u);
    const std::string before = engineLog();
    EXPECT_FALSE(engine->record(testing::SyncEngineTest::newZone("sent")));
    EXPECT_FALSE(engine->record(testing::SyncEngineTest::newZone("missing")));
    EXPECT_EQ(engineLog(), before);
}

TEST_F(HistoryRecordFormatTest,
       ABatchTakesThePendingChangesInScopeInOrderAndDropsSavesWithoutRecord) {
    insertRows(4);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    const std::vector<cloud::PendingRecordZoneChange> pending = {
        save("row-0003"), deletion(newZone("row-0009")), save("row-0001"), save("row-0002"),
        save("row-0004"),
    };
    // The queue order is 3, deletion 9, 1, 2, 4; the batch must keep that order.
    platform.state().add(pending);
    // row-0002 was uploaded after it was queued.
    dataService->execute("UPDATE history SET uploadedTimestamp = 9 WHERE id = 'row-0002'");
    cloud::SendChangesContext context;
    // The scope filter leaves row-0004 out, so it stays queued but is not batched.
    context.options.scope.filter = [](const cloud::PendingRecordZoneChange& change) {
        return change.recordID.recordName != "history-row-0004";
    };
    const std::string logBefore = engineLog();

    const auto batch = engine->nextRecordZoneChangeBatch(context, platform);

    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->recordsToSave.size(), 2u);
    EXPECT_EQ(batch->recordsToSave[0].recordID, newZone("row-0003"));
    EXPECT_EQ(batch->recordsToSave[1].recordID, newZone("row-0001"));
    EXPECT_EQ(batch->recordIDsToDelete, std::vector<cloud::RecordID>{newZone("row-0009")});
    // Sent entries stay queued after the batch is built; only row-0002, which now has an upload
    // mark and therefore no record, leaves the queue.
    EXPECT_EQ(
        platform.state().pendingRecordZoneChanges(),
        (std::vector<cloud::PendingRecordZoneChange>{
            save("row-0003"), deletion(newZone("row-0009")), save("row-0001"), save("row-0004")}));
    // The uploaded row is dropped without an error line.
    EXPECT_EQ(testing::occurrences(engineLog().substr(logBefore.size()), " error ["), 0u)
        << engineLog();
}

TEST_F(HistoryRecordFormatTest, AnEncryptedRecordGivesARowMarkedUploadedAtItsWholeSecond) {
    auto engine = makeEngine();
    // The whole second 1'700'000'123; the modification date adds 900ms to it, which the upload
    // mark truncates away.
    const auto second = cloud::Clock::TimePoint(std::chrono::seconds(1'700'000'123));
    const cloud::Record record{
        .recordType = "history_encrypted",
        .recordID = newZone("a-b"),
        .encryptedValues = {{"cmd", std::string("make")},
                            {"timestamp", int64_t{1700000000}},
                            {"elapsed", 2.7},
                            {"exitCode", std::string("oops")},
                            {"host", int64_t{3}}},
        .modificationDate = second + 900ms,
    };
    // Counted beforehand so the check below sees exactly one new "Number" failure, from exitCode.
    const size_t numberLines = testing::occurrences(engineLog(), "failed to get Number");

    const auto row = engine->historyRow(record);

    ASSERT_TRUE(row);
    ASSERT_EQ(row->columns.size(), row->values.size());
    // The row always carries the full column set, with NULL for anything the record lacks, as
    // `pwd` shows.
    EXPECT_EQ(row->columns.size(), 15u);
    EXPECT_EQ(valueOf(*row, "id"), DatabaseValue::fromString("a-b"));
    EXPECT_EQ(valueOf(*row, "uploadedTimestamp"), DatabaseValue::fromInt(1'700'000'123));
    EXPECT_EQ(valueOf(*row, "deleted"), DatabaseValue::fromInt(0));
    EXPECT_EQ(valueOf(*row, "ckRecordId"), DatabaseValue());
    EXPECT_EQ(valueOf(*row, "cmd"), DatabaseValue::fromString("make"));
    EXPECT_EQ(valueOf(*row, "timestamp"), DatabaseValue::fromInt(1700000000));
    // The real 2.7 in `elapsed`, an integer column, is truncated to 2.
    EXPECT_EQ(valueOf(*row, "elapsed"), DatabaseValue::fromInt(2));
    // A string where a number is expected gives NULL plus a log line; `host`, an integer where a
    // string is expected, does the same with a "String" line.
    EXPECT_EQ(valueOf(*row, "exitCode"), DatabaseValue());
    EXPECT_EQ(valueOf(*row, "host"), DatabaseValue());
    EXPECT_EQ(valueOf(*row, "pwd"), DatabaseValue());
    EXPECT_EQ(testing::occurrences(engineLog(),
                                   "failed to get Number from key exitCode in record "
                                   "type history_encrypted, id <private>\n"),
              1u);
    EXPECT_EQ(testing::occurrences(engineLog(), "failed to get Number"), numberLines + 1);
    EXPECT_EQ(testing::occurrences(engineLog(),
                                   "failed to get String from key host in record "
                                   "type history_encrypted, id <private>\n"),
              1u);

    // Without a modification date the row is marked with the clock's time.
    cloud::Record undated = record;
    undated.modificationDate.reset();
    // Clock at 1'700'000'125.3 seconds, so the mark is 1'700'000'125.
    clock.set(second + 2s + 300ms);
    EXPECT_EQ(valueOf(*engine->historyRow(undated), "uploadedTimestamp"),
              DatabaseValue::fromInt(1'700'000'125));
}

TEST_F(HistoryRecordFormatTest, NumbersBeyondTheIntegerRangeGiveNull) {
    auto engine = makeEngine();
    // 1e300 and -1e19 lie outside int64, and 9223372036854775808.0 is 2^63, one past the int64
    // maximum; each must give NULL rather than a wrapped or clamped value.
    for (const double number : {1e300, -1e19, 9223372036854775808.0}) {
        SCOPED_TRACE(number);
        const cloud::Record record{.recordType = "history_encrypted",
                                   .recordID = newZone("a"),
                                   .encryptedValues = {{"elapsed", number}}};
        EXPECT_EQ(valueOf(*engine->historyRow(record), "elapsed"), DatabaseValue());
    }
}

TEST_F(HistoryRecordFormatTest, ALegacyRecordAddsARowOnlyForANewIDAndLeavesItWaiting) {
    dataService->execute("INSERT INTO history (id, cmd, timestamp) VALUES ('old', 'ls', 1)");
    auto engine = makeEngine();
    const cloud::Record existing{.recordType = "history",
                                 .recordID = oldZone("old"),
                                 .plainValues = {{"cmd", std::string("pwd")}},
                                 .modificationDate = clock.now()};
    // A legacy record whose ID already exists as a row gives nothing, so the local row is not
    // overwritten.
    EXPECT_FALSE(engine->historyRow(existing));

    cloud::Record fresh = existing;
    fresh.recordID = oldZone("new-one");
    // Encrypted values are added so the precedence between plain and encrypted values can be
    // checked.
    fresh.encryptedValues = {{"cmd", std::string("hidden")}, {"timestamp", int64_t{5}}};
    const auto row = engine->historyRow(fresh);
    ASSERT_TRUE(row);
    EXPECT_EQ(valueOf(*row, "id"), DatabaseValue::fromString("new-one"));
    // No upload mark: a row from the legacy zone has not yet reached the new zone.
    EXPECT_EQ(valueOf(*row, "uploadedTimestamp"), DatabaseValue());
    // Plain values first, encrypted ones where a plain value is missing.
    EXPECT_EQ(valueOf(*row, "cmd"), DatabaseValue::fromString("pwd"));
    EXPECT_EQ(valueOf(*row, "timestamp"), DatabaseValue::fromInt(5));

    // Stored, the row waits for upload into the new zone.
    dataService->replaceHistory(row->columns, row->values);
    // Two rows wait: "old", inserted without a mark, and "new-one".
    EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 2);
}

}  // namespace
}  // namespace korvane
