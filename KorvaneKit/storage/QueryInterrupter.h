#pragma once

#include <mutex>
#include <optional>

#include "KorvaneKit/support/Uuid.h"

struct sqlite3;

namespace korvane {

// Lets another thread stop the statement of one particular query, and only that one.
// A request for the token of a query that is not running does nothing.
class QueryInterrupter {
  public:
    // The handle that interruptions go to (nullptr detaches).
    void attach(sqlite3* db);
    // Marks the query with `token` as running; returns whether it was asked to stop already.
    bool begin(const std::optional<Uuid>& token);
    // Marks that no query is running; returns whether the query that ran was asked to stop
    // (also when the request came before its statement started, which SQLite would forget).
    bool end();
    // Stops the running statement when `token` is the running query's; a request for a
    // query that has not begun yet is kept for its begin().
    void interrupt(const Uuid& token);

  private:
    std::mutex lock_;
    sqlite3* db_ = nullptr;
    std::optional<Uuid> runningToken_;
    bool interruptRequested_ = false;
    // A request that came before its query began; a later query has another token.
    std::optional<Uuid> earlyRequest_;
};

}  // namespace korvane
