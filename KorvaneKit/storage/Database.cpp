/*
 * Wraps at most one SQLite connection behind a recursive mutex. Each operation takes hold() and
 * then reaches the connection through connection(), which throws connectionClosed while none is
 * open. openDatabase builds the connection and attaches its handle to the interrupter, and
 * closeDatabase detaches it before closing. The interruptible execute runs the statement between
 * the interrupter's begin() and end(). newConnection builds a separate connection from the same
 * stored settings.
 */
#include "KorvaneKit/storage/Database.h"

#include <sqlite3.h>

#include "KorvaneKit/storage/DatabaseLog.h"

namespace korvane {

Database::Database(std::filesystem::path path, bool inMemory, Env& env, BusyPolicy busyPolicy,
                   OpenMode openMode)
    : path_(std::move(path)),
      inMemory_(inMemory),
      env_(env),
      busyPolicy_(busyPolicy),
      openMode_(openMode) {
    // A policy without a stop token of its own gets lockWaits_'s token, so stopWaitingForLocks()
    // reaches its waits. A caller's own token is kept, and that call then does nothing to it.
    if (!busyPolicy_.stopWaiting.stop_possible()) {
        busyPolicy_.stopWaiting = lockWaits_.get_token();
    }
    installSqliteLogHook();
}

void Database::stopWaitingForLocks() {
    lockWaits_.request_stop();
}

void Database::openDatabase() {
    const Hold held = hold();
    if (connection_) {
        throw DatabaseError::connectionAlreadyOpened();
    }
    // If the connection's constructor throws, connection_ stays null and the database stays
    // closed.
    connection_ = std::make_unique<DatabaseConnection>(path_.string(), inMemory_, env_, busyPolicy_,
                                                       openMode_);
    interrupter_.attach(connection_->handle());
}

void Database::closeDatabase() {
    const Hold held = hold();
    if (!connection_) {
        throw DatabaseError::connectionClosed();
    }
    interrupter_.attach(nullptr);
    connection_->close();
    connection_.reset();
    databaseLog().debug("Closed database at {}", Public(path_.string()));
}

DatabaseConnection& Database::connection() {
    if (!connection_) {
        throw DatabaseError::connectionClosed();
    }
    return *connection_;
}

DatabaseResult Database::execute(const std::string& sql) {
    const Hold held = hold();
    return connection().execute(sql);
}

DatabaseResult Database::execute(const std::string& sql,
                                 const std::vector<DatabaseValue>& parameters) {
    const Hold held = hold();
    return connection().execute(sql, parameters);
}

DatabaseResult Database::execute(const std::string& sql,
                                 const std::vector<DatabaseValue>& parameters,
                                 const Uuid& interruptToken) {
    const Hold held = hold();
    DatabaseConnection& open = connection();
    const auto interrupted = [] {
        return DatabaseError::sqliteError(SQLITE_INTERRUPT, sqlite3_errstr(SQLITE_INTERRUPT));
    };
    // A true begin() means a stop was already requested for this token, so the statement is not
    // run. end() still pairs the begin().
    if (interrupter_.begin(interruptToken)) {
        interrupter_.end();
        throw interrupted();
    }
    DatabaseResult result;
    try {
        result = open.execute(sql, parameters);
    } catch (...) {
        interrupter_.end();
        throw;
    }
    // A stop that arrived during the run discards the result and fails with SQLite's interrupt
    // code.
    if (interrupter_.end()) {
        throw interrupted();
    }
    return result;
}

int64_t Database::getLastInsertRowId() {
    const Hold held = hold();
    return connection().getLastInsertRowId();
}

std::map<std::string, SchemaColumn> Database::getTableSchema(const std::string& table) {
    const Hold held = hold();
    return connection().getTableSchema(table);
}

int64_t Database::dataVersion() {
    const Hold held = hold();
    return connection().dataVersion();
}

// Takes no hold, since it reads only settings fixed at construction.
std::unique_ptr<DatabaseConnection> Database::newConnection() const {
    return std::make_unique<DatabaseConnection>(path_.string(), inMemory_, env_, busyPolicy_,
                                                openMode_);
}

}  // namespace korvane
