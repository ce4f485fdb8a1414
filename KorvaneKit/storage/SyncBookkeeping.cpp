// The sync engine's bookkeeping in the history table: which rows wait for upload, what to
// send, the mark after an upload, and the application of fetched changes.

#include <set>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistoryColumns.h"
#include "KorvaneKit/storage/Transactions.h"

namespace korvane {
namespace {

constexpr int64_t uploadQueueLimit = 1000;

// The waiting rows come in three groups, in this order: tombstones, rows whose deleted is any
// other value, rows whose deleted is NULL (from before the column existed); that is the order
// of "ORDER BY (deleted = 1) DESC" (NULL last). One query per group, each newest first,
// walks the (uploadedTimestamp, timestamp) index and stops at the limit, where one query
// over all groups would have to sort every waiting row first.
constexpr const char* uploadQueueGroups[] = {"deleted = 1", "deleted <> 1", "deleted IS NULL"};

// Throws unless `columns` and `values` form a record of the history table: only its own
// column names, id among them with at least one other, no name twice, one value per column.
// The names come from records fetched over the network, and they become part of a statement.
void checkFetchedRecord(const std::vector<std::string>& columns,
                        const std::vector<DatabaseValue>& values) {
    std::set<std::string_view> seen;
    for (const std::string& column : columns) {
        if (!isHistoryColumnName(column)) {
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

void DataService::setHistoryUploaded(const std::string& id, const std::string& ckRecordId,
                                     Date date) {
    auto lock = serialize();
    dbEngine().execute("UPDATE history\nSET uploadedTimestamp = ?, ckRecordId = ?\nWHERE id = ?",
                       {DatabaseValue::fromDateAsUnixTime(date),
                        DatabaseValue::fromString(ckRecordId), DatabaseValue::fromString(id)});
}

DatabaseResult DataService::getNotUploadedHistoryRecords(bool onlyDeletions) {
    auto lock = serialize();
    // One view for all groups, so that a row changing group meanwhile is not listed twice.
    ReadSnapshot snapshot(*this);
    DatabaseResult queue{{"id", "deleted"}, {}};
    for (const char* group : uploadQueueGroups) {
        const int64_t remaining = uploadQueueLimit - static_cast<int64_t>(queue.rows.size());
        if (remaining == 0) {
            break;
        }
        DatabaseResult rows = dbEngine().execute(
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

DatabaseResult DataService::getHistoryRecordToSend(const DatabaseValue& id) {
    auto lock = serialize();
    std::string columns;
    for (const auto& [name, column] : getHistoryTableSchema()) {
        if (!columns.empty()) {
            columns += ",";
        }
        columns += quotedSqlIdentifier(name);
    }
    return dbEngine().execute(
        "SELECT " + columns + " FROM history WHERE id = ? AND uploadedTimestamp IS NULL LIMIT 1",
        {id});
}

void DataService::updateHistoryRecord(const DatabaseValue& id, const DatabaseValue& timestamp,
                                      bool deletion) {
    auto lock = serialize();
    dbEngine().execute(std::string("UPDATE history\nSET uploadedTimestamp = ?\nWHERE id = ? AND ") +
                           (deletion ? "deleted = 1" : "deleted IS NOT 1"),
                       {timestamp, id});
}

void DataService::replaceHistory(const std::vector<std::string>& columns,
                                 const std::vector<DatabaseValue>& values) {
    auto lock = serialize();
    checkFetchedRecord(columns, values);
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
    dbEngine().execute("INSERT INTO history (\n    " + names + "\n) VALUES (" + placeholders +
                           ")\nON CONFLICT(id) DO UPDATE SET " + updates +
                           "\nWHERE history.deleted IS NOT 1",
                       values);
}

void DataService::applyFetchedHistory(const std::vector<FetchedHistoryRecord>& upserts,
                                      const std::vector<std::string>& deletions) {
    auto lock = serialize();
    WriteTransaction transaction(*this);
    for (const FetchedHistoryRecord& record : upserts) {
        replaceHistory(record.columns, record.values);
    }
    for (const std::string& id : deletions) {
        dbEngine().execute("DELETE FROM history WHERE id = ?", {DatabaseValue::fromString(id)});
    }
    transaction.commit();
}

std::map<std::string, SchemaColumn> DataService::getHistoryTableSchema() {
    auto lock = serialize();
    if (!historyTableSchemaCache_) {
        historyTableSchemaCache_ = dbEngine().getTableSchema("history");
    }
    return *historyTableSchemaCache_;
}

void DataService::clearAllUploadedRecords() {
    auto lock = serialize();
    dbEngine().execute("UPDATE history\nSET uploadedTimestamp = NULL", {});
    postHistoryChanged();
}

}  // namespace korvane
