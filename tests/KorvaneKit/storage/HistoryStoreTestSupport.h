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
#include "support/HistoryRow.h"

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
