// Deleting history: tombstones that the sync engine uploads as deletions, and the two
// wholesale wipes.

#include <algorithm>
#include <functional>

#include "KorvaneKit/storage/CommandTextChunks.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Schema.h"
#include "KorvaneKit/storage/Transactions.h"

namespace korvane {
namespace {

// Every column but id and ckRecordId emptied, deleted set: the row no longer matches any
// command text, leaves the full-text index (the update trigger), and waits for upload.
constexpr const char* tombstoneStatement =
    "UPDATE history\nSET histId = NULL,\n    cmd = NULL,\n    timestamp = NULL,\n    pwd = "
    "NULL,\n    sessionId = NULL,\n    user = NULL,\n    host = NULL,\n    exitCode = NULL,\n    "
    "toPwd = NULL,\n    elapsed = NULL,\n    shell = NULL,\n    uploadedTimestamp = NULL,\n    "
    "deleted = 1\nWHERE id IN (";

// Tombstones `ids` inside `transaction`, up to 500 ids per statement (one statement per id
// would spend most of its time preparing the statement and its triggers again), splitting
// the transaction between statements when it has held the write lock too long.
void tombstone(Database& database, WriteTransaction& transaction,
               const std::vector<std::string>& ids) {
    for (size_t first = 0; first < ids.size(); first += maximumParametersPerStatement) {
        const size_t last = std::min(ids.size(), first + maximumParametersPerStatement);
        std::string sql = tombstoneStatement;
        std::vector<DatabaseValue> values;
        values.reserve(last - first);
        for (size_t index = first; index < last; ++index) {
            sql += index == first ? "?" : ", ?";
            values.push_back(DatabaseValue::fromString(ids[index]));
        }
        transaction.splitIfHeldTooLong();
        database.execute(sql + ")", values);
    }
}

// Runs one deletion in a write transaction and posts the change signal after its commit.
// When a later part of a split deletion fails, the parts committed before it stay deleted,
// and the signal goes out for them before the error is passed on.
void runDeletion(DataService& service, const std::function<void(WriteTransaction&)>& body) {
    WriteTransaction transaction(service);
    try {
        body(transaction);
        transaction.commit();
    } catch (...) {
        if (transaction.hasCommittedPart()) {
            DataService::postHistoryChanged();
        }
        throw;
    }
    DataService::postHistoryChanged();
}

// Empties the history table and its full-text index. Removing the rows one index update at
// a time costs seconds per hundred thousand rows, so the delete trigger is set aside for
// the statement and the index is cleared in one step; the trigger comes back with the
// statement that creates it in every database. Runs inside the caller's transaction, which
// undoes all of it on failure.
void deleteEveryHistoryRow(Database& database) {
    database.execute("DROP TRIGGER IF EXISTS history_ad;");
    database.execute("DELETE FROM history");
    database.execute("INSERT INTO history_fts(history_fts) VALUES('delete-all');");
    database.execute(std::string(schema::createHistoryDeleteTrigger));
}

}  // namespace

void DataService::deleteHistory(const std::string& id) {
    deleteHistory(std::vector<std::string>{id});
}

void DataService::deleteHistory(const std::vector<std::string>& ids) {
    auto lock = serialize();
    runDeletion(*this,
                [&](WriteTransaction& transaction) { tombstone(dbEngine(), transaction, ids); });
}

std::vector<std::string> DataService::deleteHistory(ByCommands,
                                                    const std::vector<std::string>& commands) {
    auto lock = serialize();
    std::vector<std::string> ids;
    runDeletion(*this, [&](WriteTransaction& transaction) {
        for (const CommandTextChunk& chunk : commandTextChunks(commands)) {
            const DatabaseResult result = dbEngine().execute(
                "SELECT id FROM history WHERE cmd IN (" + chunk.placeholders, chunk.values);
            for (const auto& row : result.rows) {
                if (const std::string* id = row.empty() ? nullptr : row.front().textPointer()) {
                    ids.push_back(*id);
                }
            }
        }
        tombstone(dbEngine(), transaction, ids);
    });
    return ids;
}

void DataService::deleteAll() {
    auto lock = serialize();
    WriteTransaction transaction(*this);
    deleteEveryHistoryRow(dbEngine());
    dbEngine().execute("DELETE FROM notebook");
    dbEngine().execute("DELETE FROM notebookRow");
    transaction.commit();
}

void DataService::deleteAllHistory() {
    auto lock = serialize();
    WriteTransaction transaction(*this);
    deleteEveryHistoryRow(dbEngine());
    dbEngine().execute("DELETE FROM settings WHERE key = 'dbsync.lastdownloadedrecordate'");
    transaction.commit();
}

}  // namespace korvane
