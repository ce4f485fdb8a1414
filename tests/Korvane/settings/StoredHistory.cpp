/*
 * Reads the history table of a SQLite file into StoredCommand rows for tests whose shell hooks
 * store runs in the background. storedCommands opens the file read-only on every call, so each
 * read sees what the writer has committed by then. Both waitForStoredCommands overloads share one
 * polling loop: it re-reads the whole table every 50 ms until their predicate holds or the
 * deadline passes. Either way it returns the last rows read.
 */
#include "StoredHistory.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

namespace korvane::testing {
namespace {

// Used as a unique_ptr deleter, so every early return closes the connection.
struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
// Used as a unique_ptr deleter, so the prepared statement is finalized on every exit path.
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A NULL column gives an empty string. The length comes from sqlite3_column_bytes, called after
// sqlite3_column_text, so embedded NUL bytes are kept.
std::string text(sqlite3_stmt* statement, int column) {
    const auto* value = sqlite3_column_text(statement, column);
    return value == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(value),
                             static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// Keeps NULL apart from 0, since sqlite3_column_int64 reads NULL as 0. A NULL exit code thus stays
// empty rather than looking like success.
std::optional<std::int64_t> optionalNumber(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_int64(statement, column);
}

}  // namespace

std::vector<StoredCommand> storedCommands(const std::filesystem::path& database) {
    std::vector<StoredCommand> rows;
    // A file that does not exist yet gives no rows rather than an error.
    if (!std::filesystem::exists(database)) {
        return rows;
    }
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(database.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // The handle is owned before the status is checked, because sqlite3_open_v2 can return a
    // handle even when opening fails, and that handle still has to be closed.
    const std::unique_ptr<sqlite3, CloseDatabase> connection(opened);
    if (status != SQLITE_OK) {
        return rows;
    }
    // While the hook's writer holds a lock, the read waits up to 2000 ms instead of failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(connection.get(), 2000);
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection.get(),
                           "SELECT histId, cmd, exitCode, elapsed, timestamp, pwd, toPwd, "
                           "sessionId, user, host, shell FROM history ORDER BY histId, timestamp",
                           -1, &prepared, nullptr) != SQLITE_OK) {
        return rows;  // the first tool run has not created the table yet
    }
    const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(prepared);
    // Stepping stops at SQLITE_DONE or at any error; the rows read up to then are returned.
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        StoredCommand row;
        row.histId = sqlite3_column_int64(statement.get(), 0);
        row.cmd = text(statement.get(), 1);
        row.exitCode = optionalNumber(statement.get(), 2);
        row.elapsed = optionalNumber(statement.get(), 3);
        // A NULL timestamp reads as 0.0, so the next line records separately whether one was
        // stored.
        row.timestamp = sqlite3_column_double(statement.get(), 4);
        row.timed = sqlite3_column_type(statement.get(), 4) != SQLITE_NULL;
        row.pwd = text(statement.get(), 5);
        row.toPwd = text(statement.get(), 6);
        row.sessionId = text(statement.get(), 7);
        row.user = text(statement.get(), 8);
        row.host = text(statement.get(), 9);
        row.shell = text(statement.get(), 10);
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

std::vector<StoredCommand> waitForStoredCommandsUntil(
    const std::filesystem::path& database,
    const std::function<bool(const std::vector<StoredCommand>&)>& done,
    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto rows = storedCommands(database);
        // The predicate is checked before the deadline, so even a zero timeout reads once. A read
        // taken just after the deadline is also returned.
        if (done(rows) || std::chrono::steady_clock::now() > deadline) {
            return rows;
        }
        // Each pass reopens the database; the 50 ms pause keeps that from being a busy loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

std::vector<StoredCommand> waitForStoredCommands(const std::filesystem::path& database,
                                                 size_t count, std::chrono::milliseconds timeout) {
    // With a count of 0 the first read already satisfies the wait.
    return waitForStoredCommandsUntil(
        database, [&](const std::vector<StoredCommand>& rows) { return rows.size() >= count; },
        timeout);
}

std::vector<StoredCommand> waitForStoredCommands(const std::filesystem::path& database,
                                                 const std::vector<std::string>& commands,
                                                 std::chrono::milliseconds timeout) {
    return waitForStoredCommandsUntil(
        database,
        [&](const std::vector<StoredCommand>& rows) {
            // An empty command list is satisfied at once. Commands match a row's cmd only exactly,
            // and a command listed twice needs only one row.
            return std::all_of(commands.begin(), commands.end(), [&](const std::string& command) {
                return std::any_of(rows.begin(), rows.end(),
                                   [&](const StoredCommand& row) { return row.cmd == command; });
            });
        },
        timeout);
}

}  // namespace korvane::testing
