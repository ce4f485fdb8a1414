#include "KorvaneKit/storage/Connection.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "KorvaneKit/insights/InsightsTallyTable.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/DatabaseLog.h"
#include "KorvaneKit/storage/ShellCommand.h"
#include "KorvaneKit/storage/ShellName.h"
#include "KorvaneKit/support/Utf8.h"

namespace korvane {
namespace {

// Whether the process may write files only up to a size (ulimit -f).
bool fileSizeLimited() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// The steps of SQLite's own busy handler, so that a wait through the Env behaves like it.
constexpr int busyHandlerDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
static_assert(std::end(busyHandlerDelays)[-1] == busyHandlerLongestDelay.count());
constexpr auto firstRetryDelay = std::chrono::milliseconds(50);
constexpr auto longestRetryDelay = std::chrono::milliseconds(400);
// Without SQLite's lock around every call (a few per column of every row): a connection is
// used by one thread at a time, as its one owner, Database, holds its own lock for every
// use. The only call from another thread, sqlite3_interrupt, takes no connection lock in
// either mode.
constexpr int inMemoryFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX;
constexpr int fileFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
// Read and write access still, because readers of a write-ahead-logged file update its
// shared-memory index; query_only keeps the connection from changing the database itself.
constexpr int queryOnlyFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

void logSqliteEvent(void* /*context*/, int code, const char* message) {
    // SQLite's own error log, apart from the program's subsystem like other system logs.
    static const Logger log("sqlite", "default");
    const LogValue text = Public(message != nullptr ? message : "");
    if (QuietSqliteLog::active()) {
        log.debug("Database error: {}, message: {}", code, text);
        return;
    }
    switch (code & 0xff) {
        case SQLITE_SCHEMA:
            // Not a failure: another connection changed the schema (a new store setting up its
            // tables), and SQLite compiled the statement again.
            log.debug("Database notice: {}, message: {}", code, text);
            return;
        case SQLITE_NOTICE:
            // Not a failure: a journal or write-ahead log left by a crash was replayed.
            log.notice("Database notice: {}", text);
            return;
        case SQLITE_WARNING:
            log.notice("Database warning: {}", text);
            return;
        default:
            log.notice("Database error: {}, message: {}", code, text);
    }
}

}  // namespace

// One execution's compiled statement. A statement of the cache is reset and cleared when the
// execution ends, so that between executions it holds no read lock and keeps no bound text;
// one compiled while its cached twin is running (a nested execution of the same text) is
// finalized instead.
class DatabaseConnection::StatementLease {
  public:
    StatementLease(DatabaseConnection& connection, const std::string& sql)
        : connection_(connection) {
        auto& cache = connection_.statementCache_;
        bool twinRunning = false;
        for (size_t i = 0; i < cache.size(); ++i) {
            if (cache[i].sql != sql) {
                continue;
            }
            if (cache[i].inUse) {
                twinRunning = true;
                break;
            }
            take(i);
            return;
        }
        if (const int result = sqlite3_prepare_v3(connection_.db_, sql.c_str(), -1,
                                                  SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
            result != SQLITE_OK) {
            throw DatabaseError::sqliteError(result, connection_.errorMessage(result));
        }
        if (statement_ == nullptr || twinRunning) {
            return;
        }
        // Entries stay where they are (the cache never grows past its reserved capacity), so
        // a lease further up the stack keeps its index.
        if (cache.size() < statementCacheCapacity) {
            cache.push_back({sql, statement_});
            take(cache.size() - 1);
            return;
        }
        size_t oldest = cache.size();
        for (size_t i = 0; i < cache.size(); ++i) {
            if (!cache[i].inUse &&
                (oldest == cache.size() || cache[i].lastUse < cache[oldest].lastUse)) {
                oldest = i;
            }
        }
        if (oldest < cache.size()) {
            sqlite3_finalize(cache[oldest].statement);
            cache[oldest] = {sql, statement_};
            take(oldest);
        }
    }

    ~StatementLease() {
        if (index_ < connection_.statementCache_.size()) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
            connection_.statementCache_[index_].inUse = false;
        } else {
            sqlite3_finalize(statement_);
        }
    }

    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;

    sqlite3_stmt* get() const { return statement_; }

  private:
    void take(size_t index) {
        CachedStatement& entry = connection_.statementCache_[index];
        entry.inUse = true;
        entry.lastUse = ++connection_.statementUses_;
        statement_ = entry.statement;
        index_ = index;
    }

    DatabaseConnection& connection_;
    sqlite3_stmt* statement_ = nullptr;
    size_t index_ = SIZE_MAX;  // in the cache, or SIZE_MAX for a statement of its own
};

void installSqliteLogHook() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_LOG, logSqliteEvent, nullptr); });
}

DatabaseConnection::DatabaseConnection(const std::string& path, bool inMemory, Env& env,
                                       BusyPolicy policy, OpenMode mode)
    : path_(inMemory ? std::filesystem::path() : std::filesystem::path(path)),
      id_(Uuid::random()),
      env_(env),
      policy_(policy) {
    // SQLite takes its log hook only before it first starts, which this open may do.
    installSqliteLogHook();
    statementCache_.reserve(statementCacheCapacity);
    const bool queryOnly = mode == OpenMode::queryOnly && !inMemory;
    const int flags = inMemory ? inMemoryFlags : queryOnly ? queryOnlyFlags : fileFlags;
    const std::string fileName = inMemory ? "memory" : path;
    const int openResult = sqlite3_open_v2(fileName.c_str(), &db_, flags, nullptr);
    databaseLog().debug("Opened connection {} at {} with flags {} and result {}",
                        Public(id_.text()), Public(fileName), flags, openResult);
    if (openResult != SQLITE_OK) {
        failOpening(openResult);
    }
    if (const int handlerResult = sqlite3_busy_handler(db_, onBusy, this);
        handlerResult != SQLITE_OK) {
        failOpening(handlerResult);
    }
    if (queryOnly) {
        // A connection that could write after all must not be handed out.
        try {
            execute("PRAGMA query_only = ON;", {}, policy_.maxExecutions);
        } catch (const DatabaseError& error) {
            close();
            throw;
        }
        ShellCommand::registerFunctions(db_);
        ShellName::registerFunction(db_);
        InsightsTallyTable::registerOn(db_);
        return;
    }
    const std::pair<const char*, const char*> pragmas[] = {
        {"PRAGMA journal_mode=wal;", "cannot set journal_mode=wal - {}"},
        {"PRAGMA journal_size_limit=67108864;", "cannot set journal_size_limit - {}"},
        {"PRAGMA synchronous=NORMAL;", "cannot set synchronous=NORMAL - {}"},
    };
    for (const auto& [sql, failure] : pragmas) {
        try {
            execute(sql, {}, policy_.maxExecutions);
        } catch (const DatabaseError& error) {
            databaseLog().debug(failure, Public(error.what()));
        }
    }
    ShellCommand::registerFunctions(db_);
    ShellName::registerFunction(db_);
    InsightsTallyTable::registerOn(db_);
}

void DatabaseConnection::failOpening(int code) {
    const DatabaseError error = DatabaseError::sqliteError(code, errorMessage(code));
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    throw error;
}

DatabaseConnection::~DatabaseConnection() {
    if (db_ != nullptr) {
        close();
    }
}

void DatabaseConnection::close() {
    for (const CachedStatement& entry : statementCache_) {
        sqlite3_finalize(entry.statement);
    }
    statementCache_.clear();
    if (const int result = sqlite3_close_v2(db_); result != SQLITE_OK) {
        databaseLog().error("failed to close connection - {}", Public(errorMessage(result)));
    }
    databaseLog().debug("Closed connection - {}", Public(id_.text()));
    db_ = nullptr;
}

int DatabaseConnection::onBusy(void* connection, int calls) {
    auto& self = *static_cast<DatabaseConnection*>(connection);
    if (self.waitsInTurn_) {
        self.waitingWriter_.enter(self.path_);
    }
    constexpr int steps = std::size(busyHandlerDelays);
    const int index = std::min(calls, steps - 1);
    int waited = 0;
    for (int i = 0; i < std::min(calls, steps); ++i) {
        waited += busyHandlerDelays[i];
    }
    if (calls > steps) {
        waited += (calls - steps) * busyHandlerDelays[steps - 1];
    }
    const int timeout = static_cast<int>(self.policy_.busyTimeout.count());
    if (waited >= timeout || self.policy_.stopWaiting.stop_requested()) {
        return 0;
    }
    const int delay = std::min(busyHandlerDelays[index], timeout - waited);
    self.env_.sleep(std::chrono::milliseconds(delay), self.policy_.stopWaiting);
    return 1;
}

template <typename MayRetry>
DatabaseResult DatabaseConnection::runRetryingWhileBusy(
    const std::string& sql, const std::vector<DatabaseValue>& parameters, MayRetry mayRetry) {
    std::chrono::milliseconds delay = firstRetryDelay;
    for (int executions = 1;; ++executions) {
        try {
            return run(sql, parameters);
        } catch (const DatabaseError& error) {
            if (!error.isBusy() || policy_.stopWaiting.stop_requested() || !mayRetry(executions)) {
                throw;
            }
        }
        env_.sleep(delay, policy_.stopWaiting);
        delay = std::min(delay * 2, longestRetryDelay);
    }
}

DatabaseResult DatabaseConnection::execute(const std::string& sql,
                                           const std::vector<DatabaseValue>& parameters,
                                           int maxRetries) {
    return runRetryingWhileBusy(sql, parameters, [&](int executions) {
        if (executions >= maxRetries) {
            return false;
        }
        databaseLog().debug("database is busy, retrying {} of {}", executions, maxRetries);
        return true;
    });
}

DatabaseResult DatabaseConnection::executeWaitingForWriteLock(
    const std::string& sql, const std::vector<DatabaseValue>& parameters) {
    const auto started = env_.monotonicNow();
    const auto giveUp = started + policy_.writeLockWait;
    bool waiting = false;
    // A wait can last minutes (a long import): one line when it starts and one when it ends
    // say as much as a line per try, without filling the log.
    const auto waitedSeconds = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(env_.monotonicNow() - started)
            .count();
    };
    // Until this write has the lock or gives up; nothing happens unless it finds it taken.
    waitsInTurn_ = true;
    const struct LeaveTurnstile {
        DatabaseConnection& connection;
        ~LeaveTurnstile() {
            connection.waitsInTurn_ = false;
            connection.waitingWriter_.leave();
        }
    } leaveTurnstile{*this};
    try {
        auto result = runRetryingWhileBusy(sql, parameters, [&](int) {
            // Also for a lock that SQLite reported without asking the busy handler.
            waitingWriter_.enter(path_);
            if (env_.monotonicNow() >= giveUp) {
                return false;
            }
            if (!waiting) {
                waiting = true;
                databaseLog().notice("waiting for the write lock, which another connection holds");
            }
            return true;
        });
        if (waiting) {
            databaseLog().notice("got the write lock after waiting {} s", waitedSeconds());
        }
        return result;
    } catch (...) {
        if (waiting) {
            databaseLog().notice("stopped waiting for the write lock after {} s", waitedSeconds());
        }
        throw;
    }
}

DatabaseResult DatabaseConnection::execute(const std::string& sql) {
    return execute(sql, {}, policy_.maxExecutions);
}

DatabaseResult DatabaseConnection::execute(const std::string& sql,
                                           const std::vector<DatabaseValue>& parameters) {
    return execute(sql, parameters, policy_.maxExecutions);
}

DatabaseResult DatabaseConnection::run(const std::string& sql,
                                       const std::vector<DatabaseValue>& parameters) {
    const StatementLease statement(*this, sql);
    sqlite3_stmt* const stmt = statement.get();
    if (stmt == nullptr) {
        // Text without a statement (only white space or comments) does nothing.
        return {};
    }
    int position = 1;
    for (const auto& parameter : parameters) {
        const int result = bindValue(stmt, position, parameter);
        if (result != SQLITE_OK) {
            throw DatabaseError::sqliteError(result, errorMessage(result));
        }
        ++position;
    }

    DatabaseResult out;
    // The columns are read after the first step: a kept statement that SQLite compiles again
    // there, for a schema another connection changed, may have different ones.
    int columns = -1;
    while (true) {
        const int step = sqlite3_step(stmt);
        if (columns < 0 && (step == SQLITE_ROW || step == SQLITE_DONE)) {
            columns = sqlite3_column_count(stmt);
            out.names.reserve(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i) {
                const char* name = sqlite3_column_name(stmt, i);
                out.names.emplace_back(name != nullptr ? name : "");
            }
        }
        if (step == SQLITE_ROW) {
            std::vector<DatabaseValue> row;
            row.reserve(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i) {
                row.push_back(columnValue(stmt, i));
            }
            out.rows.push_back(std::move(row));
        } else if (step == SQLITE_DONE) {
            return out;
        } else {
            throw DatabaseError::sqliteError(step, errorMessage(step));
        }
    }
}

int bindValue(sqlite3_stmt* statement, int position, const DatabaseValue& value) {
    return std::visit(
        [&](const auto& held) -> int {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, int64_t>) {
                return sqlite3_bind_int64(statement, position, held);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return sqlite3_bind_text(statement, position, held.c_str(), -1, SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(statement, position, held);
            } else {
                return sqlite3_bind_null(statement, position);
            }
        },
        value.storage());
}

DatabaseValue columnValue(sqlite3_stmt* statement, int column) {
    switch (const int type = sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return DatabaseValue::fromInt64(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return DatabaseValue::fromFloat(sqlite3_column_double(statement, column));
        case SQLITE_TEXT: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            const int bytes = sqlite3_column_bytes(statement, column);
            return DatabaseValue::fromString(
                repairingUtf8UpToNul(std::string_view(text, static_cast<size_t>(bytes))));
        }
        case SQLITE_NULL:
            return DatabaseValue();
        default:
            throw DatabaseError::unexpected("Unexpected type " + std::to_string(type));
    }
}

int64_t DatabaseConnection::getLastInsertRowId() {
    return sqlite3_last_insert_rowid(db_);
}

int64_t DatabaseConnection::dataVersion() {
    const DatabaseResult result = execute("PRAGMA data_version;");
    if (!result.rows.empty() && !result.rows.front().empty()) {
        return result.rows.front().front().number().value_or(0);
    }
    return 0;
}

bool DatabaseConnection::isInTransaction() const {
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

std::map<std::string, SchemaColumn> DatabaseConnection::getTableSchema(const std::string& table) {
    // The table's name is bound, never spliced into the statement.
    const DatabaseResult result =
        execute(R"sql(SELECT name, type, pk FROM pragma_table_info(?) WHERE schema = 'main')sql",
                {DatabaseValue::fromString(table)});
    if (result.rows.empty()) {
        throw DatabaseError::unexpected("table does not exist");
    }
    std::map<std::string, SchemaColumn> columns;
    for (const auto& row : result.rows) {
        columns[row.at(0).text().value_or("")] =
            SchemaColumn{row.at(1).text().value_or(""), row.at(2).number().value_or(0) > 0};
    }
    return columns;
}

std::string DatabaseConnection::errorMessage(int code) const {
    // SQLite reports a write that found the disk full as an I/O error when it was not one of
    // the database's own pages ("disk I/O error" for the shared-memory index or the
    // write-ahead log): the system's reason names what the user can mend. A file-size limit
    // (ulimit -f) and a used-up quota are a full disk to the user too.
    if (db_ != nullptr && (code & 0xff) == SQLITE_IOERR) {
        // The system's reason is not always kept by the time SQLite reports the failure (a
        // write to the write-ahead log): a write refused under a file-size limit is one beyond
        // the limit.
        const int error = sqlite3_system_errno(db_);
        if (error == ENOSPC || error == EFBIG || error == EDQUOT ||
            (error == 0 && sqlite3_extended_errcode(db_) == SQLITE_IOERR_WRITE &&
             fileSizeLimited())) {
            return sqlite3_errstr(SQLITE_FULL);
        }
    }
    if (db_ != nullptr) {
        if (const char* message = sqlite3_errmsg(db_);
            message != nullptr && *message != '\0' && std::string_view(message) != "not an error") {
            return message;
        }
    }
    if (const char* text = sqlite3_errstr(code); text != nullptr) {
        return text;
    }
    return "Unknown error";
}

}  // namespace korvane
