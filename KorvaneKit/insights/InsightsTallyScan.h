#pragma once

#include <memory>
#include <optional>

#include "KorvaneKit/insights/InsightsTally.h"

struct sqlite3;

namespace korvane {

class InsightsQueries;

// Reads a period's live runs into a tally. Reading the rows is the slow part, and counting
// keeps up with two readers: where the database is a file, the period is read in two parts at
// once, the second on a read-only connection of the scan's own, kept for the next read. Each
// run lands in exactly one part, whatever its values, so the tally is the one a single read
// gives.
class InsightsTallyScan {
  public:
    InsightsTallyScan();
    ~InsightsTallyScan();
    InsightsTallyScan(const InsightsTallyScan&) = delete;
    InsightsTallyScan& operator=(const InsightsTallyScan&) = delete;

    // The tally of `period` over `db`'s history; none where a value is of a kind the tally
    // does not weigh as SQL does. Throws TallyReadFailure where `db` cannot be read.
    std::optional<InsightsTally> read(sqlite3* db, const InsightsQueries& period);

  private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    // The second reader's connection to `db`'s file; none for a database without one.
    sqlite3* secondConnection(sqlite3* db);

    std::unique_ptr<sqlite3, Closer> second_;
};

}  // namespace korvane
