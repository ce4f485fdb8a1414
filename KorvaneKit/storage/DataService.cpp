#include "KorvaneKit/storage/DataService.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/Transactions.h"

namespace korvane {
namespace {

// SQLite gives the write-ahead log and shared-memory files the mode of the database file, so
// creating the file ourselves with 0600 keeps all three private: the history holds secrets.
// A file that can be read but not written is left to SQLite, which opens it read-only; one
// that cannot even be read is reported here with its path and the system's reason, which
// SQLite's own "unable to open database file" leaves out. An existing file is only looked at,
// never opened: other services of this process may hold SQLite's locks on it.
[[noreturn]] void failToOpen(const std::filesystem::path& path, std::string reason) {
    while (!reason.empty() && reason.back() == '.') {
        reason.pop_back();
    }
    throw FileSystemError("Cannot open the database “" + path.string() + "”: " + reason + ".");
}

void createPrivateFile(const std::filesystem::path& path) {
    const auto fail = [&](const std::string& reason) { failToOpen(path, reason); };
    try {
        if (paths::createPrivateFileIfMissing(path)) {
            return;
        }
    } catch (const std::system_error& error) {
        fail(std::strerror(error.code().value()));
    }
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
        fail(std::strerror(errno));
    }
}

// SQLite's own messages ("file is not a database") leave out which file they mean; every
// program reports a database it cannot open or upgrade with its path.
void openNamingTheFile(Database& database) {
    try {
        database.openDatabase();
    } catch (const DatabaseError& error) {
        failToOpen(database.path(), error.what());
    }
}

std::unique_ptr<Database> openSharedDatabase(Env& env) {
    const auto path = DataService::applicationDatabasePath(env);
    createPrivateFile(path);
    auto database = std::make_unique<Database>(path, false, env);
    openNamingTheFile(*database);
    return database;
}

}  // namespace

DataService::DataService(Env& env) try : DataService(openSharedDatabase(env), true) {
} catch (const DatabaseError& error) {
    // The migration's first statements are where a file that is no database shows.
    failToOpen(applicationDatabasePath(env), error.what());
}

DataService::DataService(std::unique_ptr<Database> database, bool migrate)
    : database_(std::move(database)),
      settings_(*database_),
      writer_(*database_, settings_),
      search_(*database_),
      sync_(*database_, settings_),
      notebooks_(*database_) {
    if (migrate) {
        Migration::migrate(*database_);
    }
}

std::unique_ptr<DataService> DataService::analytics(Env& env) {
    auto service = std::make_unique<DataService>(openSharedDatabase(env), false);
    // The statistics sort and group up to millions of rows: their temporary tables stay in
    // memory, where a full temporary folder ($TMPDIR) cannot fail them.
    service->execute("PRAGMA temp_store = MEMORY;");
    return service;
}

std::unique_ptr<DataService> DataService::readOnly(Env& env) {
    return readOnlyAt(env.containerDirectory() / "Korvane" / "db.sqlite", env);
}

std::unique_ptr<DataService> DataService::readOnlyAt(const std::filesystem::path& path, Env& env) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw FileSystemError("Cannot open the database “" + path.string() +
                              "”: " + std::strerror(error ? error.value() : ENOENT) + ".");
    }
    auto database = std::make_unique<Database>(path, false, env, BusyPolicy{}, OpenMode::queryOnly);
    openNamingTheFile(*database);
    return std::make_unique<DataService>(std::move(database), false);
}

std::filesystem::path DataService::applicationDatabasePath(Env& env) {
    const auto folder = paths::korvaneDataDirectory(env.containerDirectory());
    Logger::application().debug("app support directory = {}", Public(folder.string()));
    auto file = folder / "db.sqlite";
    Logger::application().debug("db file = {}", Public(file.string()));
    return file;
}

DatabaseResult DataService::execute(const std::string& sql,
                                    const std::vector<DatabaseValue>& parameters) {
    return database_->execute(sql, parameters);
}

namespace {

// Runs `work` with the database held throughout, so that no other thread's statement runs
// between its own and an interruption meant for it never reaches another statement. A stop
// request on `stopToken` interrupts whichever of its statements runs (a request between two of
// them is kept for the next one); a stopped run ends as CancellationError.
template <typename Work>
auto runStoppable(Database& database, std::stop_token stopToken, Work work) {
    const Database::Hold held = database.hold();
    if (stopToken.stop_requested()) {
        throw CancellationError();
    }
    const Uuid token = Uuid::random();
    QueryInterrupter& interrupter = database.interrupter();
    try {
        std::stop_callback onStop(stopToken, [&] { interrupter.interrupt(token); });
        return work(token);
    } catch (const DatabaseError& error) {
        if (error.isSqliteError(SQLITE_INTERRUPT)) {
            throw CancellationError();
        }
        throw;
    }
}

}  // namespace

DatabaseResult DataService::query(const std::string& sql,
                                  const std::vector<DatabaseValue>& parameters,
                                  std::stop_token stopToken) {
    return runStoppable(*database_, std::move(stopToken), [&](const Uuid& token) {
        return database_->execute(sql, parameters, token);
    });
}

std::vector<HistoryItem> DataService::searchHistory(const std::optional<std::string>& text,
                                                    const HistorySearchFilters& filters,
                                                    std::stop_token stopToken) {
    return runStoppable(*database_, std::move(stopToken), [&](const Uuid& token) {
        return search_.searchHistory(text, filters, token);
    });
}

void DataService::clearAllUploadedRecords(const std::string& key, int64_t value) {
    {
        // One transaction: marks cleared without the setting would be cleared again (and
        // everything uploaded again) by the next run that finds the setting missing.
        WriteTransaction transaction(*database_);
        sync_.clearAllUploadedRecords();
        settings_.saveSettingNumber(key, value);
        transaction.commit();
    }
    postHistoryChanged();
}

std::vector<CommandSummary> DataService::commandSummaries(std::stop_token stopToken) {
    return runStoppable(*database_, std::move(stopToken),
                        [&](const Uuid& token) { return search_.commandSummaries(token); });
}

int64_t DataService::dataVersion() {
    return database_->dataVersion();
}

}  // namespace korvane
