#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/storage/CloudKitSyncConfiguration.h"
#include "KorvaneKit/storage/CommandSummary.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/HistoryExcludeExpression.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/HistorySearch.h"
#include "KorvaneKit/storage/HistorySearchFilters.h"
#include "KorvaneKit/storage/HistoryWriter.h"
#include "KorvaneKit/storage/LegacyNotebook.h"
#include "KorvaneKit/storage/Migration.h"
#include "KorvaneKit/storage/ObjectID.h"
#include "KorvaneKit/storage/SettingsStore.h"
#include "KorvaneKit/storage/SyncBookkeeping.h"

namespace korvane {

// The one way every process reaches the shared database. Each service owns one Database with
// one connection and delegates to the units that own the queries: settings, history writes
// and deletions, history search, sync bookkeeping, legacy notebooks and the schema. A service
// may be shared between threads: each operation holds the database for its duration, and a
// write of several statements holds it through a WriteTransaction (Transactions.h), so no
// other thread's statement ever runs inside another's transaction. Operations throw
// DatabaseError (connectionClosed when the database is closed) unless they say otherwise.
class DataService {
  public:
    // The schema version of this build.
    static constexpr int64_t currentVersion = Migration::currentVersion;

    // The standard service of a process: opens the shared database and migrates it.
    // Throws FileSystemError, DatabaseError or ApplicationError.
    explicit DataService(Env& env = Env::defaultEnv());
    // A service on an opened database; migrates it when `migrate` is set. Posts its
    // notifications through the database's Env.
    DataService(std::unique_ptr<Database> database, bool migrate);

    DataService(const DataService&) = delete;
    DataService& operator=(const DataService&) = delete;

    // A second service on the shared database with its own connection; never migrates, so
    // a process that only reads statistics cannot change the schema. Its temporary tables
    // (sorting, grouping) stay in memory, never in the temporary folder.
    static std::unique_ptr<DataService> analytics(Env& env = Env::defaultEnv());
    // A service that only reads: opens the shared database only when it exists, creating
    // neither file nor folder, never migrates, and every write through it fails
    // (PRAGMA query_only). Throws FileSystemError when the file is missing, else
    // DatabaseError.
    static std::unique_ptr<DataService> readOnly(Env& env = Env::defaultEnv());
    // The same on the database file `file`.
    static std::unique_ptr<DataService> readOnlyAt(const std::filesystem::path& file,
                                                   Env& env = Env::defaultEnv());

    // db.sqlite in the database folder of the Env's container; creates the folder (mode
    // 0700) when absent.
    static std::filesystem::path applicationDatabasePath(Env& env = Env::defaultEnv());

    // The database, for a WriteTransaction or ReadSnapshot over several operations.
    Database& database() { return *database_; }

    DatabaseResult execute(const std::string& sql,
                           const std::vector<DatabaseValue>& parameters = {});
    // Like execute(), but a stop request on `stopToken` stops the statement: the query then
    // throws CancellationError (also when the stop came before the statement started).
    DatabaseResult query(const std::string& sql, const std::vector<DatabaseValue>& parameters,
                         std::stop_token stopToken);
    // Changes only when another connection committed since this one last read it.
    int64_t dataVersion();

    // Settings (SettingsStore).
    std::optional<std::string> getSettingText(const std::string& key) {
        return settings_.getSettingText(key);
    }
    void saveSettingText(const std::string& key, const std::string& value) {
        settings_.saveSettingText(key, value);
    }
    std::optional<double> getSettingReal(const std::string& key) {
        return settings_.getSettingReal(key);
    }
    void saveSettingReal(const std::string& key, double value) {
        settings_.saveSettingReal(key, value);
    }
    std::optional<int64_t> getSettingNumber(const std::string& key) {
        return settings_.getSettingNumber(key);
    }
    void saveSettingNumber(const std::string& key, int64_t value) {
        settings_.saveSettingNumber(key, value);
    }
    std::optional<int64_t> getSettingInteger(const std::string& key) {
        return getSettingNumber(key);
    }
    void saveSettingInteger(const std::string& key, int64_t value) {
        saveSettingNumber(key, value);
    }
    // The sync configuration; all off when none is stored. Throws DatabaseError when the read
    // fails and ApplicationError when the stored text is not a configuration (nothing is
    // written back then).
    CloudKitSyncConfiguration getCloudKitSyncConfiguration() {
        const auto text = getSettingText(std::string(CloudKitSyncConfiguration::settingsKey));
        return text ? CloudKitSyncConfiguration::decode(*text) : CloudKitSyncConfiguration{};
    }
    void saveCloudKitSyncConfiguration(const CloudKitSyncConfiguration& configuration) {
        saveSettingText(std::string(CloudKitSyncConfiguration::settingsKey),
                        configuration.encoded());
    }
    bool getRedactSecretsEnabled() { return settings_.getRedactSecretsEnabled(); }
    void saveRedactSecretsEnabled(bool enabled) { settings_.saveRedactSecretsEnabled(enabled); }
    std::string getHistoryExcludeExpression() { return settings_.getHistoryExcludeExpression(); }
    void saveHistoryExcludeExpression(const std::string& expression) {
        settings_.saveHistoryExcludeExpression(expression);
    }
    std::optional<HistoryExcludeExpression> getHistoryExcludeExpressionAsRegularExpression() {
        return settings_.getHistoryExcludeExpressionAsRegularExpression();
    }

    // History writes and deletions (HistoryWriter).
    std::string saveHistory(const HistoryItem& item) { return writer_.saveHistory(item); }
    std::optional<std::string> saveImportedHistory(
        const HistoryItem& item, const std::vector<std::string>& formerIDs = {},
        const std::optional<std::string>& listedCommand = std::nullopt,
        std::optional<int64_t> sameEntriesBefore = std::nullopt,
        ListedNeighbours listedNeighbours = {}) {
        return writer_.saveImportedHistory(item, formerIDs, listedCommand, sameEntriesBefore,
                                           listedNeighbours);
    }
    std::string historyCommandAsStored(const std::string& command) {
        return writer_.commandAsStored(command);
    }
    int64_t countHistoryRuns(const std::string& storedCommand, const std::string& shell,
                             const std::string& host,
                             std::optional<int64_t> before = std::nullopt) {
        return writer_.countRuns(storedCommand, shell, host, before);
    }
    std::vector<std::string> latestHistoryCommandsBefore(const std::string& shell,
                                                         const std::string& host, int64_t second,
                                                         int64_t limit) {
        return writer_.latestCommandsBefore(shell, host, second, limit);
    }
    std::string derivedHistoryID(const std::string& id, const std::string& command) {
        return writer_.derivedID(id, command);
    }
    std::string saveHistoryWaitingForWriteLock(const HistoryItem& item) {
        return writer_.saveHistoryWaitingForWriteLock(item);
    }
    void postHistoryChanged() { writer_.postHistoryChanged(); }
    // Tombstones the row `id` (nothing when there is none).
    void deleteHistory(const std::string& id) { writer_.deleteHistory({id}); }
    void deleteHistory(const std::vector<std::string>& ids) { writer_.deleteHistory(ids); }
    // Selects deleteHistory(byCommands, ...), whose argument is command texts, not ids.
    struct ByCommands {};
    static constexpr ByCommands byCommands{};
    std::vector<std::string> deleteHistory(ByCommands, const std::vector<std::string>& commands) {
        return writer_.deleteHistoryByCommands(commands);
    }
    std::vector<std::string> deleteAllRunsOf(const std::vector<std::string>& ids) {
        return writer_.deleteAllRunsOf(ids);
    }
    void deleteAll() { writer_.deleteAll(); }
    void deleteAllHistory() { writer_.deleteAllHistory(); }
    void optimizeFullTextIndex() { writer_.optimizeFullTextIndex(); }
    void truncateWriteAheadLog() { writer_.truncateWriteAheadLog(); }

    // Reads by command text and id (HistorySearch).
    int64_t countHistory(const std::vector<std::string>& commands) {
        return search_.countHistory(commands);
    }
    std::vector<CommandSummary> commandSummaries() { return search_.commandSummaries(); }
    // Like commandSummaries() above, but a stop request on `stopToken` stops the statement,
    // which then throws CancellationError (also when the stop came before it started), as
    // query() does.
    std::vector<CommandSummary> commandSummaries(std::stop_token stopToken);
    bool recordExists(const std::string& id) { return search_.recordExists(id); }
    int64_t countOtherRuns(const std::vector<std::string>& ids) {
        return search_.countOtherRuns(ids);
    }
    std::vector<std::string> tombstonedAmong(const std::vector<std::string>& ids) {
        return search_.tombstonedAmong(ids);
    }

    // Sync bookkeeping (SyncBookkeeping).
    using FetchedHistoryRecord = korvane::FetchedHistoryRecord;
    void setHistoryUploaded(const std::string& id, const std::string& ckRecordId, Date date) {
        sync_.setHistoryUploaded(id, ckRecordId, date);
    }
    DatabaseResult getNotUploadedHistoryRecords(bool onlyDeletions, bool withoutDeletions = false) {
        return sync_.getNotUploadedHistoryRecords(onlyDeletions, withoutDeletions);
    }
    DatabaseResult getHistoryRecordToSend(const DatabaseValue& id) {
        return sync_.getHistoryRecordToSend(id);
    }
    DatabaseResult getHistoryRecordsToSend(const std::vector<DatabaseValue>& ids) {
        return sync_.getHistoryRecordsToSend(ids);
    }
    void updateHistoryRecord(const DatabaseValue& id, const DatabaseValue& timestamp,
                             bool deletion) {
        sync_.updateHistoryRecord(id, timestamp, deletion);
    }
    void updateHistoryRecords(const std::vector<UploadMark>& marks) {
        sync_.updateHistoryRecords(marks);
    }
    void replaceHistory(const std::vector<std::string>& columns,
                        const std::vector<DatabaseValue>& values) {
        sync_.replaceHistory(columns, values);
    }
    void applyFetchedHistory(const std::vector<FetchedHistoryRecord>& upserts,
                             const std::vector<std::string>& deletions) {
        sync_.applyFetchedHistory(
            upserts, deletions, [this](const std::string& id, const std::string& command) {
                return ObjectID::derived(id, command, settings_.derivedIDKey());
            });
    }
    std::map<std::string, SchemaColumn> getHistoryTableSchema() {
        return sync_.getHistoryTableSchema();
    }
    // Makes every row wait for upload again (tombstones included), then posts the signal.
    void clearAllUploadedRecords() {
        sync_.clearAllUploadedRecords();
        postHistoryChanged();
    }
    // The same, storing `value` under the number setting `key` in the same immediate
    // transaction: both happen or neither does (a failure throws and changes nothing, and
    // nothing is posted). Posts the signal after the commit.
    void clearAllUploadedRecords(const std::string& key, int64_t value);

    // Legacy notebook tables (LegacyNotebookReader).
    using NotebookV0 = korvane::NotebookV0;
    using NotebookRowV0 = korvane::NotebookRowV0;
    std::vector<NotebookV0> listNotebooks(bool orderByUpdated, bool includeDeleted) {
        return notebooks_.listNotebooks(orderByUpdated, includeDeleted);
    }
    std::vector<NotebookRowV0> listNotebookItems(const std::string& notebookId) {
        return notebooks_.listNotebookItems(notebookId);
    }

    // History search (HistorySearch).
    using HistorySearchFilters = korvane::HistorySearchFilters;
    // The page size of the application's history list.
    static constexpr int64_t defaultLimitForHistorySearch = 100;
    std::vector<HistoryItem> searchHistory(const std::optional<std::string>& text,
                                           const HistorySearchFilters& filters) {
        return search_.searchHistory(text, filters);
    }
    // Like searchHistory() above, but a stop request on `stopToken` stops the search's running
    // statement: the search then throws CancellationError (also when the stop came before it
    // started), as query() does.
    std::vector<HistoryItem> searchHistory(const std::optional<std::string>& text,
                                           const HistorySearchFilters& filters,
                                           std::stop_token stopToken);
    std::vector<HistoryItem> historyRuns(const std::string& command, int64_t limit) {
        return search_.historyRuns(command, limit);
    }
    int64_t getTotalHistoryCount() { return search_.getTotalHistoryCount(); }
    int64_t getTotalNotUploadedHistoryCount(bool onlyDeletions) {
        return search_.getTotalNotUploadedHistoryCount(onlyDeletions);
    }
    static std::string quotedFTSQuery(std::string_view text) {
        return HistorySearch::quotedFTSQuery(text);
    }
    static std::optional<std::string> directoryFilter(std::string_view directory) {
        return HistorySearch::directoryFilter(directory);
    }

    // Schema upkeep (Migration), run by construction with migration.
    static void migrate(Database& database) { Migration::migrate(database); }
    static int64_t readSchemaVersion(Database& database) {
        return Migration::readSchemaVersion(database);
    }
    static void createSchema(Database& database) { Migration::createSchema(database); }

  private:
    std::unique_ptr<Database> database_;
    SettingsStore settings_;
    HistoryWriter writer_;
    HistorySearch search_;
    SyncBookkeeping sync_;
    LegacyNotebookReader notebooks_;
};

}  // namespace korvane
