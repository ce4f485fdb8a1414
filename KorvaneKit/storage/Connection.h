#pragma once

#include <map>
#include <string>
#include <vector>

#include "KorvaneKit/storage/DatabaseEngine.h"
#include "KorvaneKit/storage/DatabaseError.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/support/Uuid.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvane {

// The one class that talks to SQLite: one connection to a database file (or to a private
// in-memory database). Opening sets the write-ahead journal, its size limit and
// synchronous=NORMAL, a 5-second busy timeout, and registers korvane_program.
//
// Not thread-safe apart from sqlite3_interrupt on handle(): its owner runs one operation at
// a time. All failures are DatabaseError.
class DatabaseConnection final : public DatabaseEngine {
  public:
    static constexpr int defaultMaxRetries = 5;

    // Opens the connection; throws DatabaseError (no handle stays open on failure).
    DatabaseConnection(const std::string& path, bool inMemory);
    ~DatabaseConnection() override;

    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // Closes the handle; never fails (a failed close is logged and the handle dropped).
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs the first statement of `sql` with `parameters` bound at positions 1, 2, ...
    // A busy or locked failure runs it again, up to `maxRetries` executions in all, waiting
    // 0.05, 0.1, 0.2, 0.4, 0.4... seconds between them; every other failure propagates at once.
    // The compiled statement is kept for the next execution of the same text (the most
    // recently used few are kept); between executions it holds no lock and no bound value.
    DatabaseResult execute(const std::string& sql, const std::vector<DatabaseValue>& parameters,
                           int maxRetries);
    DatabaseResult execute(const std::string& sql) override;
    DatabaseResult execute(const std::string& sql,
                           const std::vector<DatabaseValue>& parameters) override;

    int64_t getLastInsertRowId() override;
    // PRAGMA data_version: changes when another connection committed since the last read.
    int64_t dataVersion();

    void beginTransaction() override;
    void rollbackTransaction() override;
    void commitTransaction() override;
    // Whether a transaction is open (SQLite is not in autocommit mode).
    bool isInTransaction() const;

    // The columns of `table` parsed from its CREATE TABLE text; name -> column.
    std::map<std::string, SchemaColumn> getTableSchema(const std::string& table);

    sqlite3* handle() const { return db_; }
    const Uuid& id() const { return id_; }

  private:
    struct CachedStatement {
        std::string sql;
        sqlite3_stmt* statement = nullptr;
        uint64_t lastUse = 0;
        bool inUse = false;
    };
    class StatementLease;
    static constexpr size_t statementCacheCapacity = 16;

    DatabaseResult run(const std::string& sql, const std::vector<DatabaseValue>& parameters);
    std::string errorMessage(int code) const;
    [[noreturn]] void failOpening(int code);

    sqlite3* db_ = nullptr;
    Uuid id_;
    std::vector<CachedStatement> statementCache_;
    uint64_t statementUses_ = 0;
};

// Installs, once per process, the hook that routes SQLite's own error log into our log.
// Must run before the first connection opens; later calls do nothing.
void installSqliteLogHook();

}  // namespace korvane
