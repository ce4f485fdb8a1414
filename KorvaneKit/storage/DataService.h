#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/storage/CommandSummary.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/HistoryExcludeExpression.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/HistorySearchFilters.h"
#include "KorvaneKit/storage/LegacyNotebook.h"

namespace korvane {

// The one way every process reaches the shared database. Each service owns one Database with
// one connection and runs its operations one at a time (a service may be shared between
// threads; callers wait for each other). Operations throw DatabaseError (connectionClosed
// when the database is closed) unless they say otherwise.
class DataService {
  public:
    // The schema version of this build.
    static constexpr int64_t currentVersion = 6;

    // The standard service of a process: opens the shared database and migrates it.
    // Throws FileSystemError, DatabaseError or ApplicationError.
    DataService();
    // A service on an opened database; migrates it when `migrate` is set.
    DataService(std::unique_ptr<Database> database, bool migrate);

    DataService(const DataService&) = delete;
    DataService& operator=(const DataService&) = delete;

    // A second service on the shared database with its own connection; never migrates, so
    // a process that only reads statistics cannot change the schema.
    static std::unique_ptr<DataService> analytics();

    // db.sqlite in the database folder; creates the folder (mode 0700) when absent.
    static std::filesystem::path applicationDatabasePath();

    DatabaseResult execute(const std::string& sql,
                           const std::vector<DatabaseValue>& parameters = {});
    // Like execute(), but a stop request on `stopToken` stops the statement: the query then
    // throws CancellationError (also when the stop came before the statement started).
    DatabaseResult query(const std::string& sql, const std::vector<DatabaseValue>& parameters,
                         std::stop_token stopToken);

    void beginTransaction();
    void beginImmediateTransaction();
    void commitTransaction();
    void rollbackTransaction();
    // Whether the connection holds an open transaction. SQLite ends a transaction by itself
    // after some failures (a full disk, an I/O error), so a writer asks after a failure.
    bool isInTransaction();
    // Changes only when another connection committed since this one last read it.
    int64_t dataVersion();
    void optimizeFullTextIndex();
    void truncateWriteAheadLog();

    // Settings: one typed value per key in the settings table. A save replaces the key's
    // whole row; a missing key, or a value of another kind (NULL included), reads as not set.
    std::optional<std::string> getSettingText(const std::string& key);
    void saveSettingText(const std::string& key, const std::string& value);
    std::optional<double> getSettingReal(const std::string& key);
    void saveSettingReal(const std::string& key, double value);
    std::optional<int64_t> getSettingNumber(const std::string& key);
    void saveSettingNumber(const std::string& key, int64_t value);
    std::optional<int64_t> getSettingInteger(const std::string& key) {
        return getSettingNumber(key);
    }
    void saveSettingInteger(const std::string& key, int64_t value) {
        saveSettingNumber(key, value);
    }

    // Secret redaction before saving: on unless "redact-secrets" holds 0. Read once per
    // service and cached; a failed read throws and leaves the cache empty.
    bool getRedactSecretsEnabled();
    void saveRedactSecretsEnabled(bool enabled);

    // "history-exclude-expression": commands it matches are not recorded. Empty when not set.
    std::string getHistoryExcludeExpression();
    void saveHistoryExcludeExpression(const std::string& expression);
    // The stored expression compiled, or nothing when none is stored or it does not compile
    // (logged; the caller then excludes nothing). A failed read throws.
    std::optional<HistoryExcludeExpression> getHistoryExcludeExpressionAsRegularExpression();

    // Stores one record (an upsert on its id) and returns the id. Redacts its command first
    // when redaction is on (also when the setting cannot be read). An existing row changes
    // only when it is not a tombstone and one of histId..shell differs, so a deleted record
    // is never revived and an unchanged one keeps its upload mark. Posts nothing.
    std::string saveHistory(const HistoryItem& item);

    // Tells the other processes that the history table changed. Never fails or blocks.
    static void postHistoryChanged();

    // History deletions (HistoryDeletions.cpp). A deletion leaves a tombstone: the row keeps
    // id and ckRecordId, every other column becomes NULL, deleted 1, so that the sync engine
    // uploads the deletion. Writes run in immediate transactions, each waiting up to two
    // minutes for a write lock that another process holds (an import); one that would hold
    // the lock longer than a second is committed in parts (with a pause between them for the
    // other processes' writes), so after a failure the parts before it stay deleted.
    // Each posts the history-changed signal after its last commit, and also after a failure
    // once a part was committed; a failure of the first part posts nothing.

    // Tombstones the row `id` (nothing when there is none).
    void deleteHistory(const std::string& id);
    // Tombstones every listed row; an empty list still posts the signal.
    void deleteHistory(const std::vector<std::string>& ids);
    // Selects deleteHistory(byCommands, ...), whose argument is command texts, not ids.
    struct ByCommands {};
    static constexpr ByCommands byCommands{};
    // Tombstones every row whose cmd is one of `commands` and returns their ids (in no fixed
    // order). Distinct texts only, at most 500 per statement.
    std::vector<std::string> deleteHistory(ByCommands, const std::vector<std::string>& commands);
    // Removes every row of history, notebook and notebookRow (no tombstones; nothing posted).
    void deleteAll();
    // Removes every row of history and the setting "dbsync.lastdownloadedrecordate" (no
    // tombstones; nothing posted).
    void deleteAllHistory();

    // Queries by command text and id (HistoryCommandQueries.cpp).

    // The number of rows whose cmd is one of `commands` (tombstones never count).
    int64_t countHistory(const std::vector<std::string>& commands);
    // One entry per distinct non-empty cmd with its run count and latest timestamp, in no
    // fixed order.
    std::vector<CommandSummary> commandSummaries();
    // Whether a row with this id exists (a tombstone counts).
    bool recordExists(const std::string& id);

    // Sync bookkeeping (SyncBookkeeping.cpp). A row waits for upload while its
    // uploadedTimestamp is NULL.

    // Marks the row `id` uploaded at `date` as the cloud record `ckRecordId`.
    void setHistoryUploaded(const std::string& id, const std::string& ckRecordId, Date date);
    // The columns id and deleted of at most 1000 waiting rows: tombstones (deleted = 1)
    // first, then rows whose deleted is another value, then rows whose deleted is NULL, each
    // group newest timestamp first (NULL timestamps last). Only tombstones when
    // `onlyDeletions` is set. The rows come from one consistent view of the table.
    DatabaseResult getNotUploadedHistoryRecords(bool onlyDeletions);
    // Every column of the row `id` while it still waits for upload; no row otherwise.
    // Readers go by the result's names (the column order is not fixed).
    DatabaseResult getHistoryRecordToSend(const DatabaseValue& id);
    // Sets uploadedTimestamp of the row `id` to `timestamp`, but only while the row's deletion
    // state is the one that was uploaded (`deletion`): a row deleted here after it was sent
    // keeps its tombstone waiting.
    void updateHistoryRecord(const DatabaseValue& id, const DatabaseValue& timestamp,
                             bool deletion);
    // Upserts one fetched record: `values[i]` is the value of column `columns[i]`. A new id
    // inserts the row; an existing row gets every given column, unless it is a tombstone here,
    // which stays untouched. The columns must be history's own names (exact), include id and
    // at least one other, with no repeats and one value each; anything else throws
    // DatabaseError (unexpected) before any statement runs.
    void replaceHistory(const std::vector<std::string>& columns,
                        const std::vector<DatabaseValue>& values);
    // One record fetched from the cloud: its column names and one value per column.
    struct FetchedHistoryRecord {
        std::vector<std::string> columns;
        std::vector<DatabaseValue> values;
    };
    // Applies one fetched batch in one immediate transaction, whole or not at all: every
    // upsert as replaceHistory() does, then every deleted id removed (no tombstone). Posts
    // nothing.
    void applyFetchedHistory(const std::vector<FetchedHistoryRecord>& upserts,
                             const std::vector<std::string>& deletions);
    // The columns of the history table (name -> declared type and primary-key flag), read
    // once per service and then kept.
    std::map<std::string, SchemaColumn> getHistoryTableSchema();
    // Makes every row wait for upload again (tombstones included), then posts the signal.
    void clearAllUploadedRecords();

    // Legacy notebook tables (LegacyNotebook.cpp), read once by the first-run migration.
    using NotebookV0 = korvane::NotebookV0;
    using NotebookRowV0 = korvane::NotebookRowV0;
    // The notebooks, not deleted ones unless `includeDeleted`; most recently updated first
    // when `orderByUpdated`, else by name ignoring ASCII case.
    std::vector<NotebookV0> listNotebooks(bool orderByUpdated, bool includeDeleted);
    // The rows of one notebook that are not deleted, by itemOrder ascending.
    std::vector<NotebookRowV0> listNotebookItems(const std::string& notebookId);

    // History search (HistorySearch.cpp).
    using HistorySearchFilters = korvane::HistorySearchFilters;
    // The page size of the application's history list.
    static constexpr int64_t defaultLimitForHistorySearch = 100;

    // The history rows that pass `filters`, newest (greatest id) first, at most filters.limit
    // (with grouping: that many distinct commands, each as its newest passing run). A `text`
    // that is not blank after trimming is an FTS5 query over cmd, pwd, user and host, and
    // the matches in those four values are wrapped in the highlight markers; a query FTS5
    // rejects (SQLite code 1) runs once more as quotedFTSQuery(text), whose failure is then
    // the search's, and whose empty result text gives no rows. Throws DatabaseError.
    std::vector<HistoryItem> searchHistory(const std::optional<std::string>& text,
                                           const HistorySearchFilters& filters);
    // The same search with every filter given in the order of HistorySearchFilters.
    std::vector<HistoryItem> searchHistory(
        const std::optional<std::string>& text, int64_t limit,
        const std::optional<std::string>& sessionId, const std::optional<std::string>& pwd,
        const std::optional<Date>& startDate, const std::optional<Date>& endDate,
        const std::optional<std::string>& afterId, const std::optional<std::string>& beforeId,
        bool includeSessionStart, bool notUploaded, bool includeDeleted,
        bool groupDuplicateCommands, bool hideFailedCommands);
    // The records whose command equals `command` exactly, newest first, at most `limit`.
    std::vector<HistoryItem> historyRuns(const std::string& command, int64_t limit);
    // Every row of the history table, tombstones and session starts included.
    int64_t getTotalHistoryCount();
    // The rows that wait for upload; only tombstones when `onlyDeletions` is set.
    int64_t getTotalNotUploadedHistoryCount(bool onlyDeletions);
    // Free text as an FTS5 query of quoted strings only: each word (separated by white space
    // or NUL) in double quotes (inner quotes doubled), a trailing "*" kept as a prefix mark;
    // words that are only "*" are dropped, so the result may be empty.
    static std::string quotedFTSQuery(std::string_view text);
    // A directory filter without its trailing slashes; absent when nothing but slashes (or
    // nothing at all) is given, which means no directory condition.
    static std::optional<std::string> directoryFilter(std::string_view directory);

    // Schema upkeep, run by construction with migration; each throws the error of the first
    // statement that fails.
    static void migrate(Database& database);
    static int64_t readSchemaVersion(Database& database);
    static void runMigrationStep(Database& database, int64_t targetVersion,
                                 const std::function<void(Database&)>& body);
    static void createSchema(Database& database);
    static bool needsIndexUpkeep(Database& database);
    static void updateIndexes(Database& database);
    static void repairHistoryUpdateTrigger(Database& database);

  protected:
    // Holds the service for the caller's operation; operations of one service may nest.
    std::unique_lock<std::recursive_mutex> serialize() { return std::unique_lock(mutex_); }
    Database& dbEngine() { return *dbEngine_; }

    std::optional<bool> redactSecretsCache_;
    std::optional<std::map<std::string, SchemaColumn>> historyTableSchemaCache_;

  private:
    std::vector<HistoryItem> runHistorySearch(const std::optional<std::string>& query,
                                              const HistorySearchFilters& filters);

    std::recursive_mutex mutex_;
    std::unique_ptr<Database> dbEngine_;
};

}  // namespace korvane
