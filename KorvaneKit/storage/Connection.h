#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/storage/DatabaseEngine.h"
#include "KorvaneKit/storage/DatabaseError.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/storage/WriterTurnstile.h"
#include "KorvaneKit/support/Uuid.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvane {

// How a connection waits for locks that other connections hold. Every process shares one
// file, so this is what keeps concurrent writers from failing.
struct BusyPolicy {
    // How long one execution waits inside SQLite for a lock (its busy handler).
    std::chrono::milliseconds busyTimeout{5000};
    // Executions of a plain statement that keeps meeting a lock, with 0.05 s before the
    // second, doubling up to 0.4 s.
    static constexpr int defaultMaxExecutions = 5;
    int maxExecutions = defaultMaxExecutions;
    // How long the start of a write transaction goes on trying while another process holds
    // the write lock. A large import holds it for minutes, with short gaps between its
    // batches that a waiting writer may miss; a command being recorded or a deletion the
    // user asked for should wait for it rather than be lost.
    std::chrono::milliseconds writeLockWait{std::chrono::seconds(120)};
    // Once stopped, every wait for a lock ends at once and its statement fails busy, as when
    // the wait is up; statements that meet no lock go on. For a connection whose owner may
    // have to go (the application quitting) while it waits for another program.
    std::stop_token stopWaiting;
};

// A writer waiting in a busy handler, ours or SQLite's own, asks for the lock again at least
// this often.
inline constexpr std::chrono::milliseconds busyHandlerLongestDelay{100};

// How a connection opens its file. `readWrite` creates a missing file and sets up the
// write-ahead journal; `queryOnly` opens only an existing file, changes nothing about it and
// refuses every write (PRAGMA query_only), for processes that must never change the history.
enum class OpenMode { readWrite, queryOnly };

// The one class that talks to SQLite: one connection to a database file (or to a private
// in-memory database). Opening sets the write-ahead journal, its size limit and
// synchronous=NORMAL, the busy handler of its BusyPolicy, and registers korvane_program.
// Every wait (the busy handler's and the retries') goes through the Env.
//
// Not thread-safe apart from sqlite3_interrupt on handle(): its owner runs one operation at
// a time. All failures are DatabaseError.
class DatabaseConnection final : public DatabaseEngine {
  public:
    static constexpr int defaultMaxRetries = BusyPolicy::defaultMaxExecutions;

    // Opens the connection; throws DatabaseError (no handle stays open on failure).
    DatabaseConnection(const std::string& path, bool inMemory, Env& env = Env::defaultEnv(),
                       BusyPolicy policy = {}, OpenMode mode = OpenMode::readWrite);
    ~DatabaseConnection() override;

    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // Closes the handle; never fails (a failed close is logged and the handle dropped).
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs the first statement of `sql` with `parameters` bound at positions 1, 2, ...
    // A busy or locked failure runs it again, up to `maxRetries` executions in all, waiting
    // 0.05, 0.1, 0.2, 0.4, 0.4... seconds between them; every other failure propagates at once.
    // A statement that fails busy has done nothing, so running it again is always safe.
    // The compiled statement is kept for the next execution of the same text (the most
    // recently used few are kept); between executions it holds no lock and no bound value.
    DatabaseResult execute(const std::string& sql, const std::vector<DatabaseValue>& parameters,
                           int maxRetries);
    DatabaseResult execute(const std::string& sql) override;
    DatabaseResult execute(const std::string& sql,
                           const std::vector<DatabaseValue>& parameters) override;
    // Like execute(), but a busy or locked failure runs the statement again, with the same
    // waits, until the policy's writeLockWait has passed. For "BEGIN IMMEDIATE". Once it finds
    // the lock taken it waits in the file's writer turnstile (WriterTurnstile.h) until it ends,
    // so that a repeated writer lets it in before its next transaction.
    DatabaseResult executeWaitingForWriteLock(const std::string& sql,
                                              const std::vector<DatabaseValue>& parameters = {});

    int64_t getLastInsertRowId() override;
    // PRAGMA data_version: changes when another connection committed since the last read.
    int64_t dataVersion();

    // Whether a transaction is open (SQLite is not in autocommit mode).
    bool isInTransaction() const;

    // The columns of `table` as SQLite declares them (PRAGMA table_info); name -> column.
    // Throws DatabaseError::unexpected("table does not exist") for a table that is missing.
    std::map<std::string, SchemaColumn> getTableSchema(const std::string& table);

    sqlite3* handle() const { return db_; }
    const Uuid& id() const { return id_; }
    const BusyPolicy& busyPolicy() const { return policy_; }

  private:
    struct CachedStatement {
        std::string sql;
        sqlite3_stmt* statement = nullptr;
        uint64_t lastUse = 0;
        bool inUse = false;
    };
    class StatementLease;
    static constexpr size_t statementCacheCapacity = 16;

    // Runs the statement until it succeeds, fails with anything but busy, or `mayRetry`
    // (given the number of executions so far) says to give up.
    template <typename MayRetry>
    DatabaseResult runRetryingWhileBusy(const std::string& sql,
                                        const std::vector<DatabaseValue>& parameters,
                                        MayRetry mayRetry);
    DatabaseResult run(const std::string& sql, const std::vector<DatabaseValue>& parameters);
    static int onBusy(void* connection, int calls);
    std::string errorMessage(int code) const;
    [[noreturn]] void failOpening(int code);

    sqlite3* db_ = nullptr;
    // The database file; empty for a private in-memory database.
    std::filesystem::path path_;
    Uuid id_;
    Env& env_;
    BusyPolicy policy_;
    std::vector<CachedStatement> statementCache_;
    uint64_t statementUses_ = 0;
    // Set while executeWaitingForWriteLock() runs: a busy statement then enters the turnstile.
    bool waitsInTurn_ = false;
    WaitingWriter waitingWriter_;
};

// Installs, once per process, the hook that routes SQLite's own error log into our log.
// Must run before the first connection opens; later calls do nothing.
void installSqliteLogHook();

// The value of column `column` of the row `statement` stands on, read as execute() reads it:
// text with invalid UTF-8 repaired and cut at a NUL.
DatabaseValue columnValue(sqlite3_stmt* statement, int column);

// Binds `value` to parameter `position` of `statement` as execute() binds its parameters;
// SQLite's result code.
int bindValue(sqlite3_stmt* statement, int position, const DatabaseValue& value);

}  // namespace korvane
