// The sync engine's bookkeeping in the history table: which rows wait for upload, what to
// send, the mark after an upload, and the application of fetched changes.

#include <algorithm>
#include <set>
#include <span>

#include "KorvaneKit/storage/DerivationPath.h"
#include "KorvaneKit/storage/HistoryColumns.h"
#include "KorvaneKit/storage/SyncBookkeeping.h"
#include "KorvaneKit/storage/Transactions.h"

namespace korvane {
namespace {

constexpr int64_t uploadQueueLimit = 1000;

// The waiting rows come in three groups, in this order: tombstones, rows whose deleted is any
// other value, rows whose deleted is NULL (from before the column existed); that is the order
// of "ORDER BY (deleted = 1) DESC" (NULL last). One query per group, each newest first,
// walks an (uploadedTimestamp, timestamp) index and stops at the limit, where one query
// over all groups would have to sort every waiting row first. The tombstones have an index of
// their own; its WHERE term is the group's text.
constexpr const char* uploadQueueGroups[] = {"deleted = 1", "deleted <> 1", "deleted IS NULL"};

// Throws unless `columns` and `values` form a record of the history table: only columns of
// the table's own schema (which a newer version may have widened), id among them with at
// least one other, no name twice, one value per column. The names become part of a
// statement, so none may come from anywhere but the table itself.
void checkFetchedRecord(const std::map<std::string, SchemaColumn>& schema,
                        const std::vector<std::string>& columns,
                        const std::vector<DatabaseValue>& values) {
    std::set<std::string_view> seen;
    for (const std::string& column : columns) {
        if (!schema.contains(column)) {
            throw DatabaseError::unexpected("fetched record has a column that history does not: " +
                                            column);
        }
        if (!seen.insert(column).second) {
            throw DatabaseError::unexpected("fetched record names a column twice: " + column);
        }
    }
    if (seen.count("id") == 0) {
        throw DatabaseError::unexpected("fetched record has no id");
    }
    if (seen.size() < 2) {
        throw DatabaseError::unexpected("fetched record has no column besides id");
    }
    if (values.size() != columns.size()) {
        throw DatabaseError::unexpected("fetched record has " + std::to_string(values.size()) +
                                        " values for " + std::to_string(columns.size()) +
                                        " columns");
    }
}

}  // namespace

void SyncBookkeeping::setHistoryUploaded(const std::string& id, const std::string& ckRecordId,
                                         Date date) {
    database_.execute(R"sql(UPDATE history
SET uploadedTimestamp = ?, ckRecordId = ?
WHERE id = ?)sql",
                      {DatabaseValue::fromDateAsUnixTime(date),
                       DatabaseValue::fromString(ckRecordId), DatabaseValue::fromString(id)});
}

DatabaseResult SyncBookkeeping::getNotUploadedHistoryRecords(bool onlyDeletions,
                                                             bool withoutDeletions) {
    // One view for all groups, so that a row changing group meanwhile is not listed twice.
    ReadSnapshot snapshot(database_);
    DatabaseResult queue{{"id", "deleted"}, {}};
    if (onlyDeletions && withoutDeletions) {
        return queue;
    }
    for (const char* group : std::span(uploadQueueGroups).subspan(withoutDeletions ? 1 : 0)) {
        const int64_t remaining = uploadQueueLimit - static_cast<int64_t>(queue.rows.size());
        if (remaining == 0) {
            break;
        }
        DatabaseResult rows = database_.execute(
            std::string("SELECT id, deleted FROM history\nWHERE uploadedTimestamp IS NULL AND ") +
                group + "\nORDER BY timestamp DESC\nLIMIT " + std::to_string(remaining),
            {});
        std::move(rows.rows.begin(), rows.rows.end(), std::back_inserter(queue.rows));
        if (onlyDeletions) {
            break;
        }
    }
    return queue;
}

std::string SyncBookkeeping::historyColumnList() {
    std::string columns;
    for (const auto& [name, column] : getHistoryTableSchema()) {
        if (!columns.empty()) {
            columns += ",";
        }
        columns += quotedSqlIdentifier(name);
    }
    return columns;
}

DatabaseResult SyncBookkeeping::getHistoryRecordToSend(const DatabaseValue& id) {
    return database_.execute("SELECT " + historyColumnList() +
                                 " FROM history WHERE id = ? AND uploadedTimestamp IS NULL LIMIT 1",
                             {id});
}

DatabaseResult SyncBookkeeping::getHistoryRecordsToSend(const std::vector<DatabaseValue>& ids) {
    if (ids.empty()) {
        return DatabaseResult{};
    }
    std::string placeholders = "?";
    for (size_t i = 1; i < ids.size(); ++i) {
        placeholders += ",?";
    }
    // The unary + keeps the planner on the key: on a first upload every row has no upload
    // time, and the index on it would have each batch read the whole history.
    return database_.execute("SELECT " + historyColumnList() + " FROM history WHERE id IN (" +
                                 placeholders + ") AND +uploadedTimestamp IS NULL",
                             ids);
}

void SyncBookkeeping::updateHistoryRecord(const DatabaseValue& id, const DatabaseValue& timestamp,
                                          bool deletion) {
    database_.execute(std::string("UPDATE history\nSET uploadedTimestamp = ?\nWHERE id = ? AND ") +
                          (deletion ? "deleted = 1" : "deleted IS NOT 1"),
                      {timestamp, id});
}

void SyncBookkeeping::updateHistoryRecords(const std::vector<UploadMark>& marks) {
    // Only the last mark of each row and deletion state counts, as it would one after
    // another; a row is in one deletion state, so at most one of its marks can land.
    std::map<std::pair<std::string_view, bool>, int64_t> last;
    for (const UploadMark& mark : marks) {
        last.insert_or_assign({mark.id, mark.deletion}, mark.timestamp);
    }
    constexpr size_t marksPerStatement = 500;
    auto next = last.begin();
    while (next != last.end()) {
        std::string rows;
        std::vector<DatabaseValue> values;
        rows.reserve(8 * marksPerStatement);
        values.reserve(3 * marksPerStatement);
        for (size_t n = 0; n < marksPerStatement && next != last.end(); ++n, ++next) {
            rows += rows.empty() ? "(?,?,?)" : ",(?,?,?)";
            values.push_back(DatabaseValue::fromString(std::string(next->first.first)));
            values.push_back(DatabaseValue::fromInt(next->second));
            values.push_back(DatabaseValue::fromInt(next->first.second ? 1 : 0));
        }
        database_.execute("UPDATE history\nSET uploadedTimestamp = marks.column2\nFROM (VALUES " +
                              rows +
                              ") AS marks\nWHERE history.id = marks.column1 AND CASE WHEN "
                              "marks.column3 THEN history.deleted = 1 ELSE history.deleted IS "
                              "NOT 1 END",
                          values);
    }
}

void SyncBookkeeping::replaceHistory(const std::vector<std::string>& columns,
                                     const std::vector<DatabaseValue>& values) {
    checkFetchedRecord(getHistoryTableSchema(), columns, values);
    upsertCheckedRecord(columns, values);
}

void SyncBookkeeping::upsertCheckedRecord(const std::vector<std::string>& columns,
                                          const std::vector<DatabaseValue>& values) {
    std::string names;
    std::string placeholders;
    std::string updates;
    for (const std::string& column : columns) {
        const std::string quoted = quotedSqlIdentifier(column);
        names += (names.empty() ? "" : ",") + quoted;
        placeholders += placeholders.empty() ? "?" : ",?";
        if (column != "id") {
            updates += (updates.empty() ? "" : ", ") + quoted + " = excluded." + quoted;
        }
    }
    database_.execute("INSERT INTO history (\n    " + names + "\n) VALUES (" + placeholders +
                          ")\nON CONFLICT(id) DO UPDATE SET " + updates +
                          "\nWHERE history.deleted IS NOT 1",
                      values);
}

namespace {

constexpr const char* fetchedTombstoneStatement =
    R"sql(INSERT INTO history (id, uploadedTimestamp, deleted)
VALUES (?, CAST(strftime('%s', 'now') AS INTEGER), 1)
ON CONFLICT(id) DO UPDATE SET histId = NULL,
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
    uploadedTimestamp = excluded.uploadedTimestamp,
    deleted = 1)sql";

}  // namespace

void SyncBookkeeping::applyFetchedHistory(const std::vector<FetchedHistoryRecord>& upserts,
                                          const std::vector<std::string>& deletions,
                                          const DeriveID& derive) {
    WriteTransaction transaction(database_);
    for (const FetchedHistoryRecord& record : upserts) {
        // Checked before anything reads it; the upsert then needs no check of its own.
        checkFetchedRecord(getHistoryTableSchema(), record.columns, record.values);
        const auto column = [&](std::string_view name) -> const DatabaseValue* {
            const auto found = std::ranges::find(record.columns, name);
            return found == record.columns.end()
                       ? nullptr
                       : &record.values.at(static_cast<size_t>(found - record.columns.begin()));
        };
        const DatabaseValue* id = column("id");
        const DatabaseValue* command = column("cmd");
        if (id != nullptr && id->text() && command != nullptr) {
            keepCollidingCommand(*id->text(), *command, column("shell"), derive);
        }
        upsertCheckedRecord(record.columns, record.values);
    }
    // A deletion leaves the tombstone a deletion here leaves, already uploaded: a record of
    // the same command (a listing imported again) then stays deleted, as it does on the
    // machine that deleted it.
    deletedEntries_.remember(deletions);
    for (const std::string& id : deletions) {
        database_.execute(fetchedTombstoneStatement, {DatabaseValue::fromString(id)});
    }
    transaction.commit();
}

void SyncBookkeeping::keepCollidingCommand(const std::string& id, const DatabaseValue& command,
                                           const DatabaseValue* shell, const DeriveID& derive) {
    const auto local =
        database_.execute("SELECT cmd, shell FROM history WHERE id = ? AND deleted IS NOT 1",
                          {DatabaseValue::fromString(id)});
    if (local.rows.empty()) {
        return;  // a new id, or a tombstone (which stays)
    }
    const DatabaseValue localCommand = local.rows[0][0];
    const DatabaseValue localShell = local.rows[0][1];
    // A record without a shell keeps the row's.
    if (localCommand == command && localShell == (shell != nullptr ? *shell : localShell)) {
        return;  // this very entry again
    }
    // The path a local save of that entry takes from here: past live rows of other entries to
    // a free id (where the row moves, to be uploaded under it), or to a row that holds the
    // entry already or deleted it (the row then just gives way).
    const std::string text = localCommand.text().value_or("");
    const auto end = followDerivations(
        database_, derive(id, text), localCommand, localShell,
        [&](const std::string& from) { return derive(from, text); }, 1);
    if (!end) {
        throw DatabaseError::unexpected("no free identifier for a command that met another one");
    }
    if (end->row != RowForEntry::none) {
        return;
    }
    // A copy of the row under the new id, waiting for upload; the fetched record then takes
    // the old id.
    std::string names;
    std::string copied;
    for (const std::string_view column : historyColumnNames) {
        names += (names.empty() ? "" : ", ") + quotedSqlIdentifier(column);
        copied += copied.empty() ? "" : ", ";
        copied += column == "id"                  ? std::string("?")
                  : column == "uploadedTimestamp" ? std::string("NULL")
                  : column == "ckRecordId"        ? std::string("NULL")
                                                  : quotedSqlIdentifier(column);
    }
    database_.execute(
        "INSERT INTO history (" + names + ") SELECT " + copied + " FROM history WHERE id = ?",
        {DatabaseValue::fromString(end->id), DatabaseValue::fromString(id)});
}

std::map<std::string, SchemaColumn> SyncBookkeeping::getHistoryTableSchema() {
    const Database::Hold held = database_.hold();
    if (!historyTableSchemaCache_) {
        historyTableSchemaCache_ = database_.getTableSchema("history");
    }
    return *historyTableSchemaCache_;
}

void SyncBookkeeping::clearAllUploadedRecords() {
    // Rows that wait already are left alone: after a fresh store's first refusal nearly every
    // row waits, and rewriting each of them would hold the write lock for seconds.
    database_.execute(
        "UPDATE history\nSET uploadedTimestamp = NULL\nWHERE uploadedTimestamp IS NOT NULL", {});
}

}  // namespace korvane
