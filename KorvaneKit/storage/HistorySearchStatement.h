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

// Which side a search with a full-text query starts from. Both select the same page.
enum class MatchPlan {
    // Every match of the query first, then sorted by id: cheap when few rows match. The plain
    // form, kept as the reference that newestFirst must agree with.
    matchesFirst,
    // The history newest id first, each row tested against the set of the query's matches,
    // stopping once the page is full: cheap when many rows match, as the rows to sort would
    // otherwise be most of the history.
    newestFirst,
    // The history newest id first, the query evaluated for each row on its own: cheapest when
    // nearly every row matches, as the page is full after a few rows and the set of matches
    // is never built.
    newestFirstEachRowTested,
    // The rows of the date range first, found through the timestamp index, each tested against
    // the set of the query's matches between the range's least and greatest rowid and the
    // other filters, then sorted by id: cheapest when the range holds few rows, as walking
    // the id index would pass over all the others and the full set would hold every match.
    // Needs a start or end date; also serves a search without a query.
    timeRangeFirst,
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
                                              HighlightEvaluation evaluation,
                                              MatchPlan plan = MatchPlan::matchesFirst);

// The grouped page of `query` (grouping by command) chosen from only the `walkRows` newest rows
// that match and pass the filters, walked newest first through the set of matches. Every
// command whose newest passing run lies in that walk is grouped exactly as the full grouped
// statement groups it, so the result is always the first rows of the full grouped page; it is
// the whole page when it holds `filters.limit` rows. Needs no afterId cursor (a group's
// newest run may lie above it) and a limit that is not negative.
HistorySearchStatement walkedGroupedStatement(const std::string& query,
                                              const HistorySearchFilters& filters,
                                              int64_t walkRows);

// The statement that counts, up to `cap`, the rows whose time lies in the date range of
// `filters` (its other filters aside), through the timestamp index.
HistorySearchStatement cappedDateRangeCountStatement(const HistorySearchFilters& filters,
                                                     int64_t cap);

// The statement that counts, up to `cap`, the rows that match `query` and pass `filters`
// (grouping aside): cheap enough to choose the plan of the page before selecting it.
HistorySearchStatement cappedMatchCountStatement(const std::string& query,
                                                 const HistorySearchFilters& filters, int64_t cap);

// The statement that counts the rows among the `rows` newest rowids that match `query` and
// pass `filters` (grouping and paging aside): how densely the recent history matches, at the
// cost of one evaluation of the query over a small range.
HistorySearchStatement recentMatchCountStatement(const std::string& query,
                                                 const HistorySearchFilters& filters, int64_t rows);

}  // namespace korvane
