#include "KorvaneKit/storage/Connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <unicode/regex.h>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/DatabaseLog.h"
#include "KorvaneKit/storage/ShellCommand.h"
#include "KorvaneKit/support/Utf8.h"

namespace korvane {
namespace {

constexpr int busyTimeoutMilliseconds = 5000;
constexpr int inMemoryFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_FULLMUTEX;
constexpr int fileFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

void logSqliteEvent(void* /*context*/, int code, const char* message) {
    Logger::defaultLog().notice("Database error: {}, message: {}", code,
                                Public(message != nullptr ? message : ""));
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

DatabaseConnection::DatabaseConnection(const std::string& path, bool inMemory)
    : id_(Uuid::random()) {
    statementCache_.reserve(statementCacheCapacity);
    const int flags = inMemory ? inMemoryFlags : fileFlags;
    const std::string fileName = inMemory ? "memory" : path;
    const int openResult = sqlite3_open_v2(fileName.c_str(), &db_, flags, nullptr);
    databaseLog().debug("Opened connection {} at {} with flags {} and result {}",
                        Public(id_.text()), Public(fileName), flags, openResult);
    if (openResult != SQLITE_OK) {
        failOpening(openResult);
    }
    if (const int timeoutResult = sqlite3_busy_timeout(db_, busyTimeoutMilliseconds);
        timeoutResult != SQLITE_OK) {
        failOpening(timeoutResult);
    }
    const std::pair<const char*, const char*> pragmas[] = {
        {"PRAGMA journal_mode=wal;", "cannot set journal_mode=wal - {}"},
        {"PRAGMA journal_size_limit=67108864;", "cannot set journal_size_limit - {}"},
        {"PRAGMA synchronous=NORMAL;", "cannot set synchronous=NORMAL - {}"},
    };
    for (const auto& [sql, failure] : pragmas) {
        try {
            execute(sql, {}, defaultMaxRetries);
        } catch (const DatabaseError& error) {
            databaseLog().debug(failure, Public(error.what()));
        }
    }
    ShellCommand::registerFunctions(db_);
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

DatabaseResult DatabaseConnection::execute(const std::string& sql,
                                           const std::vector<DatabaseValue>& parameters,
                                           int maxRetries) {
    auto delay = std::chrono::milliseconds(50);
    int attempt = 1;
    while (true) {
        try {
            return run(sql, parameters);
        } catch (const DatabaseError& error) {
            const bool busy =
                error.isSqliteError(SQLITE_BUSY) || error.isSqliteError(SQLITE_LOCKED);
            if (!busy || attempt >= maxRetries) {
                throw;
            }
        }
        databaseLog().debug("database is busy, retrying {} of {}", attempt, maxRetries);
        std::this_thread::sleep_for(delay);
        delay = std::min(delay * 2, std::chrono::milliseconds(400));
        ++attempt;
    }
}

DatabaseResult DatabaseConnection::execute(const std::string& sql) {
    return execute(sql, {}, defaultMaxRetries);
}

DatabaseResult DatabaseConnection::execute(const std::string& sql,
                                           const std::vector<DatabaseValue>& parameters) {
    return execute(sql, parameters, defaultMaxRetries);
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
        const int result = std::visit(
            [&](const auto& value) -> int {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, int64_t>) {
                    return sqlite3_bind_int64(stmt, position, value);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    return sqlite3_bind_text(stmt, position, value.c_str(), -1, SQLITE_TRANSIENT);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(stmt, position, value);
                } else {
                    return sqlite3_bind_null(stmt, position);
                }
            },
            parameter.storage());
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
                switch (const int type = sqlite3_column_type(stmt, i)) {
                    case SQLITE_INTEGER:
                        row.push_back(DatabaseValue::fromInt64(sqlite3_column_int64(stmt, i)));
                        break;
                    case SQLITE_FLOAT:
                        row.push_back(DatabaseValue::fromFloat(sqlite3_column_double(stmt, i)));
                        break;
                    case SQLITE_TEXT: {
                        const auto* text =
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                        const int bytes = sqlite3_column_bytes(stmt, i);
                        row.push_back(DatabaseValue::fromString(repairingUtf8UpToNul(
                            std::string_view(text, static_cast<size_t>(bytes)))));
                        break;
                    }
                    case SQLITE_NULL:
                        row.push_back(DatabaseValue());
                        break;
                    default:
                        throw DatabaseError::unexpected("Unexpected type " + std::to_string(type));
                }
            }
            out.rows.push_back(std::move(row));
        } else if (step == SQLITE_DONE) {
            return out;
        } else {
            throw DatabaseError::sqliteError(step, errorMessage(step));
        }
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

void DatabaseConnection::beginTransaction() {
    execute("BEGIN TRANSACTION;");
}
void DatabaseConnection::rollbackTransaction() {
    execute("ROLLBACK TRANSACTION;");
}
void DatabaseConnection::commitTransaction() {
    execute("COMMIT TRANSACTION;");
}

std::map<std::string, SchemaColumn> DatabaseConnection::getTableSchema(const std::string& table) {
    const DatabaseResult result =
        execute("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?",
                {DatabaseValue::fromString(table)});
    const std::string* sql = result.rows.empty() || result.rows.front().empty()
                                 ? nullptr
                                 : result.rows.front().front().textPointer();
    if (sql == nullptr) {
        throw DatabaseError::unexpected("table does not exist");
    }
    const auto open = sql->find('(');
    const auto close = sql->rfind(')');
    if (open == std::string::npos || close == std::string::npos) {
        throw DatabaseError::unexpected("cannot parse sql statement");
    }
    const std::string body = close > open ? sql->substr(open + 1, close - open - 1) : "";

    // Word pairs, not SQL: every "name type" pair (and any further word pair such as
    // "NOT NULL") becomes an entry; the system's own tables declare exactly name and type.
    static const auto columnFinder = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"((\w+)\s*(\w+)(\s*PRIMARY KEY)?,?)"), 0, status));
        if (U_FAILURE(status)) {
            std::abort();
        }
        return pattern;
    }();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(body);
    std::unique_ptr<icu::RegexMatcher> matcher(columnFinder->matcher(input, status));
    std::map<std::string, SchemaColumn> columns;
    while (U_SUCCESS(status) && matcher->find(status)) {
        std::string name, type;
        matcher->group(1, status).toUTF8String(name);
        matcher->group(2, status).toUTF8String(type);
        const bool primaryKey =
            matcher->start(3, status) >= 0 && matcher->end(3, status) > matcher->start(3, status);
        columns[name] = SchemaColumn{type, primaryKey};
    }
    return columns;
}

std::string DatabaseConnection::errorMessage(int code) const {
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
