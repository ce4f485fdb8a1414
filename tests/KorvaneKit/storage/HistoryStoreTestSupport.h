#pragma once

// Shared helpers of the history store's tests: services on database files of their own,
// history rows written and read as the table holds them, and the history-changed signals
// that a service posted.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"

namespace korvane::testing {

// A migrated service on the database file `path`, with access to its connection.
class TestDataService : public DataService {
  public:
    explicit TestDataService(const std::filesystem::path& path, Env& env = Env::defaultEnv())
        : DataService(openDatabase(path, env), true) {}

    DatabaseConnection& connection() { return database().connection(); }

  private:
    static std::unique_ptr<Database> openDatabase(const std::filesystem::path& path, Env& env) {
        auto database = std::make_unique<Database>(path, false, env);
        database->openDatabase();
        return database;
    }
};

// One history row as the table stores it.
struct Row {
    std::string id;
    std::optional<int64_t> histId = 1;
    std::optional<std::string> cmd = "ls";
    std::optional<int64_t> timestamp = 1'700'000'000;
    std::optional<std::string> pwd = "/home/me";
    std::optional<std::string> sessionId = "s1";
    std::optional<std::string> user = "me";
    std::optional<std::string> host = "box";
    std::optional<int64_t> exitCode = 0;
    std::optional<std::string> toPwd = "/home/me";
    std::optional<int64_t> elapsed = 2;
    std::optional<std::string> shell = "zsh";
    std::optional<int64_t> uploadedTimestamp;
    std::optional<std::string> ckRecordId;
    std::optional<int64_t> deleted = 0;

    bool operator==(const Row&) const = default;
};

inline void insertRow(DataService& service, const Row& row) {
    service.execute(
        "INSERT INTO history (id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode, "
        "toPwd, elapsed, shell, uploadedTimestamp, ckRecordId, deleted) VALUES (?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {DatabaseValue::fromString(row.id), DatabaseValue::fromInt64(row.histId),
         DatabaseValue::fromString(row.cmd), DatabaseValue::fromInt64(row.timestamp),
         DatabaseValue::fromString(row.pwd), DatabaseValue::fromString(row.sessionId),
         DatabaseValue::fromString(row.user), DatabaseValue::fromString(row.host),
         DatabaseValue::fromInt64(row.exitCode), DatabaseValue::fromString(row.toPwd),
         DatabaseValue::fromInt64(row.elapsed), DatabaseValue::fromString(row.shell),
         DatabaseValue::fromInt64(row.uploadedTimestamp), DatabaseValue::fromString(row.ckRecordId),
         DatabaseValue::fromInt64(row.deleted)});
}

// The stored row `id`, or nothing.
inline std::optional<Row> readRow(DataService& service, const std::string& id) {
    const auto result = service.execute(
        "SELECT id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode, toPwd, "
        "elapsed, shell, uploadedTimestamp, ckRecordId, deleted FROM history WHERE id = ?",
        {DatabaseValue::fromString(id)});
    if (result.rows.empty()) {
        return std::nullopt;
    }
    const auto& cells = result.rows.front();
    return Row{*cells[0].text(),   cells[1].number(), cells[2].text(),    cells[3].number(),
               cells[4].text(),    cells[5].text(),   cells[6].text(),    cells[7].text(),
               cells[8].number(),  cells[9].text(),   cells[10].number(), cells[11].text(),
               cells[12].number(), cells[13].text(),  cells[14].number()};
}

// What a tombstone of `id` holds: only id and ckRecordId kept.
inline Row tombstoneOf(const std::string& id, std::optional<std::string> ckRecordId) {
    return Row{id,           std::nullopt, std::nullopt, std::nullopt,          std::nullopt,
               std::nullopt, std::nullopt, std::nullopt, std::nullopt,          std::nullopt,
               std::nullopt, std::nullopt, std::nullopt, std::move(ckRecordId), 1};
}

inline int64_t firstNumber(DataService& service, const std::string& sql,
                           const std::vector<DatabaseValue>& parameters = {}) {
    return service.execute(sql, parameters).rows.at(0).at(0).number().value_or(-1);
}

// The rows whose indexed text matches the full-text query `query`.
inline int64_t fullTextMatches(DataService& service, const std::string& query) {
    return firstNumber(service, "SELECT count(*) FROM history_fts WHERE history_fts MATCH ?",
                       {DatabaseValue::fromString(query)});
}

// Whether the full-text index holds exactly the text of the history table (FTS5 compares
// its index with the content table and fails otherwise).
inline bool fullTextIndexMatchesTable(DataService& service) {
    try {
        service.execute("INSERT INTO history_fts(history_fts, rank) VALUES('integrity-check', 1)");
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

// The history-changed signals that services on `env` post from now on.
class HistoryChangedSignals {
  public:
    explicit HistoryChangedSignals(const InMemoryEnv& env) : env_(env), before_(count()) {}

    bool arrived() const { return count() > before_; }
    bool none() const { return count() == before_; }
    void reset() { before_ = count(); }

  private:
    size_t count() const {
        const auto posts = env_.posts();
        return static_cast<size_t>(
            std::count(posts.begin(), posts.end(), ProcessNotification::historyChanged()));
    }

    const InMemoryEnv& env_;
    size_t before_;
};

}  // namespace korvane::testing
