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

#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/HistoryExcludeExpression.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/HistorySearchFilters.h"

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
    static std::filesystem::path applicationDatabaseURL();

    DatabaseResult execute(const std::string& sql, const std::vector<DatabaseValue>& parameters = {});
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
    std::optional<int64_t> getSettingInteger(const std::string& key) { return getSettingNumber(key); }
    void saveSettingInteger(const std::string& key, int64_t value) { saveSettingNumber(key, value); }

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
    // Free text as an FTS5 query of quoted strings only: each white-space separated word in
    // double quotes (inner quotes doubled), a trailing "*" kept as a prefix mark; words that
    // are only "*" are dropped, so the result may be empty.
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
