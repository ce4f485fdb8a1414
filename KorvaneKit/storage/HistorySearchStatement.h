#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/storage/HistorySearchFilters.h"

namespace korvane {

// How a search with a full-text query computes the highlights of its page.
enum class HighlightEvaluation {
    // One evaluation of the query, restricted to the page's rows. What searches run.
    onceForPage,
    // The query joined to each page row by rowid: one evaluation per row. The plain form,
    // kept as the reference that onceForPage must agree with (and to measure it against).
    perRow,
};

// One SQL statement of the history search and the values of its `?`s, in order.
struct HistorySearchStatement {
    std::string sql;
    std::vector<DatabaseValue> params;
};

// The statement that selects one page of the history: the fifteen history columns in table
// order, newest id first. With a `query` (an FTS5 query, already trimmed and non-empty) only
// matching rows, with cmd, pwd, user and host wrapped in the highlight markers.
HistorySearchStatement historySearchStatement(const std::optional<std::string>& query,
                                              const HistorySearchFilters& filters,
                                              HighlightEvaluation evaluation);

}  // namespace korvane
