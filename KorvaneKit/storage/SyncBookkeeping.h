#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/DeletedEntries.h"
#include "KorvaneKit/storage/SettingsStore.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// One upload mark: the row `id` uploaded at `timestamp` (seconds) in the deletion state
// `deletion`.
struct UploadMark {
    std::string id;
    int64_t timestamp = 0;
    bool deletion = false;
};

// One record fetched from the cloud: its column names and one value per column.
struct FetchedHistoryRecord {
    std::vector<std::string> columns;
    std::vector<DatabaseValue> values;
};

// The sync engine's bookkeeping in the history table: which rows wait for upload (a row
// waits while its uploadedTimestamp is NULL), what to send, the mark after an upload, and the
// application of fetched changes. Throws DatabaseError.
class SyncBookkeeping {
  public:
    SyncBookkeeping(Database& database, SettingsStore& settings)
        : database_(database), deletedEntries_(database, settings) {}

    // Marks the row `id` uploaded at `date` as the cloud record `ckRecordId`.
    void setHistoryUploaded(const std::string& id, const std::string& ckRecordId, Date date);
    // The columns id and deleted of at most 1000 waiting rows: tombstones (deleted = 1)
    // first, then rows whose deleted is another value, then rows whose deleted is NULL, each
    // group newest timestamp first (NULL timestamps last). Only tombstones when
    // `onlyDeletions` is set, none when `withoutDeletions` is. The rows come from one
    // consistent view of the table.
    DatabaseResult getNotUploadedHistoryRecords(bool onlyDeletions, bool withoutDeletions = false);
    // Every column of the row `id` while it still waits for upload; no row otherwise.
    // Readers go by the result's names (the column order is not fixed).
    DatabaseResult getHistoryRecordToSend(const DatabaseValue& id);
    // The same for several ids in one query: every column of each of those rows that still
    // waits, in no particular order (readers match rows by their id column).
    DatabaseResult getHistoryRecordsToSend(const std::vector<DatabaseValue>& ids);
    // Sets uploadedTimestamp of the row `id` to `timestamp`, but only while the row's deletion
    // state is the one that was uploaded (`deletion`): a row deleted here after it was sent
    // keeps its tombstone waiting.
    void updateHistoryRecord(const DatabaseValue& id, const DatabaseValue& timestamp,
                             bool deletion);
    // The same for many marks, with the result of applying them one after another in order
    // (a later mark of a row in the same deletion state wins), in a few statements instead of
    // one per row. The caller holds the transaction that makes them one change.
    void updateHistoryRecords(const std::vector<UploadMark>& marks);
    // Upserts one fetched record: `values[i]` is the value of column `columns[i]`. A new id
    // inserts the row; an existing row gets every given column, unless it is a tombstone here,
    // which stays untouched. The columns must be history's own names (exact), include id and
    // at least one other, with no repeats and one value each; anything else throws
    // DatabaseError (unexpected) before any statement runs.
    void replaceHistory(const std::vector<std::string>& columns,
                        const std::vector<DatabaseValue>& values);
    // The identifier that a command moves to when another holds its own: `derive(id,
    // command)` is ObjectID::derived() of the stored command with the database's key.
    using DeriveID = std::function<std::string(const std::string& id, const std::string& command)>;
    // Applies one fetched batch in one immediate transaction, whole or not at all: every
    // upsert as replaceHistory() does, then every deleted id made a tombstone marked as
    // uploaded (a row of that id only, inserted when there was none) that keeps its entry's
    // fingerprint (DeletedEntries), so that nothing saves the record again and no import
    // stores its entry again. A fetched record that meets a live row of another command, or of
    // the same command in another shell, under its id (two machines recorded one identifier
    // before they synced) first moves that row along the path a local save of it takes
    // (`derive` giving each step), waiting for upload, as a local save moves a newcomer: both
    // entries stay, on every machine. Posts nothing.
    void applyFetchedHistory(const std::vector<FetchedHistoryRecord>& upserts,
                             const std::vector<std::string>& deletions, const DeriveID& derive);
    // The columns of the history table (name -> declared type and primary-key flag), read
    // once and then kept.
    std::map<std::string, SchemaColumn> getHistoryTableSchema();
    // Makes every row wait for upload again (tombstones included). Posts nothing.
    void clearAllUploadedRecords();

  private:
    // Every column of the table's schema, quoted and separated by commas.
    std::string historyColumnList();
    // replaceHistory() of a record already checked as it checks one.
    void upsertCheckedRecord(const std::vector<std::string>& columns,
                             const std::vector<DatabaseValue>& values);
    // Moves the live row `id` out of the way of a fetched record of `command` run in `shell`
    // (none: the record keeps the row's shell) when it holds another command, or the same one
    // of another shell; see applyFetchedHistory().
    void keepCollidingCommand(const std::string& id, const DatabaseValue& command,
                              const DatabaseValue* shell, const DeriveID& derive);

    Database& database_;
    DeletedEntries deletedEntries_;
    std::optional<std::map<std::string, SchemaColumn>> historyTableSchemaCache_;
};

}  // namespace korvane
