// Deleting history: tombstones that the sync engine uploads as deletions, and the two
// wholesale wipes.

#include <algorithm>
#include <functional>

#include "KorvaneKit/storage/CommandTextChunks.h"
#include "KorvaneKit/storage/DatabaseLog.h"
#include "KorvaneKit/storage/HistoryWriter.h"
#include "KorvaneKit/storage/RunCommands.h"
#include "KorvaneKit/storage/Schema.h"
#include "KorvaneKit/storage/Transactions.h"
#include "KorvaneKit/support/CountText.h"

namespace korvane {
namespace {

// Every column but id and ckRecordId emptied, deleted set: the row no longer matches any
// command text, leaves the full-text index (the update trigger), and waits for upload.
constexpr const char* tombstoneStatement = R"sql(UPDATE history
SET histId = NULL,
    cmd = NULL,
    timestamp = NULL,
    pwd = NULL,
    sessionId = NULL,
    user = NULL,
    host = NULL,
    exitCode = NULL,
    toPwd = NULL,
    elapsed = NULL,
    shell = NULL,
    uploadedTimestamp = NULL,
    deleted = 1
WHERE id IN ()sql";

// Tombstones `ids` inside `transaction`, keeping their entries' fingerprints, up to 500 ids
// per statement (one statement per id would spend most of its time preparing the statement
// and its triggers again), splitting the transaction between statements when it has held the
// write lock too long.
void tombstone(Database& database, DeletedEntries& deletedEntries, WriteTransaction& transaction,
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
        deletedEntries.remember(std::vector<std::string>(ids.begin() + first, ids.begin() + last));
        database.execute(sql + ")", values);
    }
}

// Runs one deletion in a write transaction and posts the change signal after its commit.
// When a later part of a split deletion fails, the parts committed before it stay deleted,
// and the signal goes out for them before the error is passed on. `body` returns how many
// commands it deleted; the log keeps that count, never what they were.
void runDeletion(Database& database, const std::function<void()>& postChanged,
                 const std::function<size_t(WriteTransaction&)>& body) {
    WriteTransaction transaction(database);
    size_t deleted = 0;
    try {
        deleted = body(transaction);
        transaction.commit();
    } catch (...) {
        if (transaction.hasCommittedPart()) {
            databaseLog().notice("deleted part of the commands asked for before a failure");
            postChanged();
        }
        throw;
    }
    databaseLog().notice("deleted {} from the history",
                         Public(countText(static_cast<int64_t>(deleted), "command", "commands")));
    postChanged();
}

// Empties the history table, its full-text index and its quarter counts. Removing the rows
// one trigger run at a time holds the write lock for half a minute on a million rows, so both
// delete triggers are set aside for the statement (which lets SQLite clear the table and its
// indexes at once), the index is cleared in one step and every quarter's counts go to zero,
// as the rows' own removal would leave them; the triggers come back with the statements that
// create them in every database. Runs inside the caller's transaction, which undoes all of
// it on failure.
void deleteEveryHistoryRow(Database& database) {
    database.execute("DROP TRIGGER IF EXISTS history_ad;");
    database.execute("DROP TRIGGER IF EXISTS history_quarter_ad;");
    database.execute("DELETE FROM history");
    database.execute("INSERT INTO history_fts(history_fts) VALUES('delete-all');");
    database.execute(
        "UPDATE history_quarter SET runs = 0, withExit = 0, succeeded = 0, failed = 0, "
        "interrupted = 0");
    database.execute(std::string(schema::createHistoryDeleteTrigger));
    database.execute(std::string(schema::createHistoryQuarterDeleteTrigger));
}

}  // namespace

void HistoryWriter::deleteHistory(const std::vector<std::string>& ids) {
    runDeletion(
        database_, [this] { postHistoryChanged(); },
        [&](WriteTransaction& transaction) {
            tombstone(database_, deletedEntries_, transaction, ids);
            return ids.size();
        });
}

std::vector<std::string> HistoryWriter::deleteHistoryByCommands(
    const std::vector<std::string>& commands) {
    std::vector<std::string> ids;
    runDeletion(
        database_, [this] { postHistoryChanged(); },
        [&](WriteTransaction& transaction) {
            for (const CommandTextChunk& chunk : commandTextChunks(commands)) {
                const DatabaseResult result = database_.execute(
                    "SELECT id FROM history WHERE cmd IN (" + chunk.placeholders, chunk.values);
                for (const auto& row : result.rows) {
                    if (const std::string* id = row.empty() ? nullptr : row.front().textPointer()) {
                        ids.push_back(*id);
                    }
                }
            }
            tombstone(database_, deletedEntries_, transaction, ids);
            return ids.size();
        });
    return ids;
}

std::vector<std::string> HistoryWriter::deleteAllRunsOf(const std::vector<std::string>& ids) {
    std::vector<std::string> deleted;
    runDeletion(
        database_, [this] { postHistoryChanged(); },
        [&](WriteTransaction& transaction) {
            const std::vector<std::string> commands = storedCommandsOf(database_, ids);
            for (const CommandTextChunk& chunk : commandTextChunks(commands)) {
                const DatabaseResult result = database_.execute(
                    "SELECT id FROM history WHERE cmd IN (" + chunk.placeholders, chunk.values);
                for (const auto& row : result.rows) {
                    if (const std::string* id = row.empty() ? nullptr : row.front().textPointer()) {
                        deleted.push_back(*id);
                    }
                }
            }
            tombstone(database_, deletedEntries_, transaction, deleted);
            return deleted.size();
        });
    return deleted;
}

void HistoryWriter::deleteAll() {
    WriteTransaction transaction(database_);
    deleteEveryHistoryRow(database_);
    database_.execute("DELETE FROM notebook");
    database_.execute("DELETE FROM notebookRow");
    transaction.commit();
    databaseLog().notice("deleted the whole history and the notebooks kept with it");
}

void HistoryWriter::deleteAllHistory() {
    WriteTransaction transaction(database_);
    deleteEveryHistoryRow(database_);
    database_.execute("DELETE FROM settings WHERE key = 'dbsync.lastdownloadedrecordate'");
    transaction.commit();
    databaseLog().notice("deleted the whole history");
}

}  // namespace korvane
