#include "KorvaneKit/storage/DataService.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane {
namespace {

// SQLite gives the write-ahead log and shared-memory files the mode of the database file, so
// creating the file ourselves with 0600 keeps all three private: the history holds secrets.
void createPrivateFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

std::unique_ptr<Database> openSharedDatabase() {
    const auto path = DataService::applicationDatabasePath();
    createPrivateFile(path);
    auto database = std::make_unique<Database>(path, false);
    database->openDatabase();
    return database;
}

}  // namespace

DataService::DataService() : DataService(openSharedDatabase(), true) {}

DataService::DataService(std::unique_ptr<Database> database, bool migrate)
    : dbEngine_(std::move(database)) {
    if (migrate) {
        DataService::migrate(*dbEngine_);
    }
}

std::unique_ptr<DataService> DataService::analytics() {
    return std::make_unique<DataService>(openSharedDatabase(), false);
}

std::filesystem::path DataService::applicationDatabasePath() {
    const auto folder = paths::korvaneDataDirectory();
    Logger::application().debug("app support directory = {}", Public(folder.string()));
    auto file = folder / "db.sqlite";
    Logger::application().debug("db file = {}", Public(file.string()));
    return file;
}

DatabaseResult DataService::execute(const std::string& sql,
                                    const std::vector<DatabaseValue>& parameters) {
    auto lock = serialize();
    return dbEngine_->execute(sql, parameters);
}

DatabaseResult DataService::query(const std::string& sql,
                                  const std::vector<DatabaseValue>& parameters,
                                  std::stop_token stopToken) {
    auto lock = serialize();
    if (stopToken.stop_requested()) {
        throw CancellationError();
    }
    const Uuid token = Uuid::random();
    QueryInterrupter& interrupter = dbEngine_->interrupter();
    try {
        std::stop_callback onStop(stopToken, [&] { interrupter.interrupt(token); });
        return dbEngine_->execute(sql, parameters, token);
    } catch (const DatabaseError& error) {
        if (error.isSqliteError(SQLITE_INTERRUPT)) {
            throw CancellationError();
        }
        throw;
    }
}

void DataService::beginTransaction() {
    auto lock = serialize();
    dbEngine_->execute("BEGIN TRANSACTION;");
}

void DataService::beginImmediateTransaction() {
    auto lock = serialize();
    dbEngine_->execute("BEGIN IMMEDIATE TRANSACTION;");
}

void DataService::commitTransaction() {
    auto lock = serialize();
    dbEngine_->execute("COMMIT TRANSACTION;");
}

void DataService::rollbackTransaction() {
    auto lock = serialize();
    dbEngine_->execute("ROLLBACK TRANSACTION;");
}

bool DataService::isInTransaction() {
    auto lock = serialize();
    return dbEngine_->isOpen() && dbEngine_->connection().isInTransaction();
}

int64_t DataService::dataVersion() {
    auto lock = serialize();
    return dbEngine_->dataVersion();
}

void DataService::optimizeFullTextIndex() {
    auto lock = serialize();
    dbEngine_->execute("INSERT INTO history_fts(history_fts) VALUES('optimize');");
}

void DataService::truncateWriteAheadLog() {
    auto lock = serialize();
    dbEngine_->execute("PRAGMA wal_checkpoint(TRUNCATE);");
}

}  // namespace korvane
