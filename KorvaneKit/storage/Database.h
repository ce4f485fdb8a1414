#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "KorvaneKit/storage/Connection.h"
#include "KorvaneKit/storage/DatabaseEngine.h"
#include "KorvaneKit/storage/DatabaseError.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/storage/QueryInterrupter.h"

namespace korvane {

// One database file: its location, at most one open connection, and the interrupter that
// cancels one query's statement from another thread. Created closed. Every operation but
// openDatabase() throws DatabaseError::connectionClosed() while closed.
//
// Thread-safe: each operation holds the database for its own duration, and a caller that
// needs several operations without another thread's in between (a transaction) holds it
// with hold() for as long as it needs.
class Database final : public DatabaseEngine {
  public:
    using Value = DatabaseValue;
    using Result = DatabaseResult;
    using Connection = DatabaseConnection;
    // Exclusive use of the database by one thread; the same thread may hold it again.
    using Hold = std::unique_lock<std::recursive_mutex>;

    // Opens nothing; installs SQLite's log hook once per process.
    Database(std::filesystem::path path, bool inMemory, Env& env = Env::defaultEnv(),
             BusyPolicy busyPolicy = {}, OpenMode openMode = OpenMode::readWrite);

    // Keeps every other thread's operations waiting until the hold is released.
    Hold hold() const { return Hold(mutex_); }

    // Throws connectionAlreadyOpened when open, else the connection's error (staying closed).
    void openDatabase();
    void closeDatabase();
    bool isOpen() const { return connection_ != nullptr; }

    DatabaseResult execute(const std::string& sql) override;
    DatabaseResult execute(const std::string& sql,
                           const std::vector<DatabaseValue>& parameters) override;
    // Runs a statement that interrupter().interrupt(token) may stop; a stopped statement (or
    // one whose stop was requested before it started) fails with SQLite's code 9.
    DatabaseResult execute(const std::string& sql, const std::vector<DatabaseValue>& parameters,
                           const Uuid& interruptToken);

    int64_t getLastInsertRowId() override;
    std::map<std::string, SchemaColumn> getTableSchema(const std::string& table);
    int64_t dataVersion();

    // A further, independent connection to the same file, owned by the caller.
    std::unique_ptr<DatabaseConnection> newConnection() const;

    QueryInterrupter& interrupter() { return interrupter_; }
    const std::filesystem::path& path() const { return path_; }
    bool inMemory() const { return inMemory_; }
    Env& env() const { return env_; }
    const BusyPolicy& busyPolicy() const { return busyPolicy_; }
    // Ends, now and from then on, every wait of its connections for another connection's lock:
    // the statement that waits fails busy, as when its wait is up. For an owner that has to go
    // (the user chose to quit without waiting for another program). Safe from any thread; does
    // nothing when the policy brought a stop token of its own.
    void stopWaitingForLocks();
    // The open connection; throws connectionClosed. Its user holds the database meanwhile.
    DatabaseConnection& connection();

  private:
    std::filesystem::path path_;
    bool inMemory_;
    Env& env_;
    // Declared before the policy that takes its token.
    std::stop_source lockWaits_;
    BusyPolicy busyPolicy_;
    OpenMode openMode_;
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<DatabaseConnection> connection_;
    QueryInterrupter interrupter_;
};

}  // namespace korvane
