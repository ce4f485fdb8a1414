#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "KorvaneKit/insights/InsightsCard.h"

struct sqlite3;

namespace korvane {

// The SQL face of InsightsTally: the table-valued function
//   korvane_insights(card, periodStart, periodEnd)
// gives the groups of `card` (its name, see insightsCardName; or "programRuns") over the live
// runs with periodStart <= timestamp < periodEnd (NULL: no such bound), in columns c0, c1, ...
// as the card's plain statement forms them before its ORDER BY (InsightsQueries::plainGroups).
// A connection reads the history once for all the cards of one period and keeps their rows
// until the database, the time zone or the period changes, so that every further card of a
// load on the same connection costs next to nothing. Where the history holds values the
// tally cannot weigh as SQL does (text where a number belongs, a fraction of a second), the
// card's own statement answers instead.
namespace InsightsTallyTable {

// Registers korvane_insights on `db`; a failure is logged and leaves the connection usable.
void registerOn(sqlite3* db);

// The statement that reads `card` (one InsightsTally covers, or newTools) from the function
// with the plain statement's ORDER BY and LIMIT, its two bounds as parameters ?1 and ?2.
std::string statement(InsightsCard card);

}  // namespace InsightsTallyTable

}  // namespace korvane
