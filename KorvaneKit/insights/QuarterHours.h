#pragma once

#include <cstdint>
#include <optional>

#include "KorvaneKit/insights/InsightsTally.h"

struct sqlite3;

namespace korvane {

// The hour-slots card of the period periodStart <= timestamp < periodEnd (NULL: no such bound)
// as its plain statement groups it: a row per local hour ("YYYY-MM-DD HH", NULL where SQLite
// gives no such text) with its runs, successes, failures and interruptions (NULL where no run
// of the hour has an exit code), in the order of the hours' texts. A quarter hour that lies
// wholly in the period and in one local hour is taken from the quarter-hour counts; the runs of
// the others are read row by row. Counting the quarters here, not in SQL, saves sorting every
// quarter by the text of its hour. The period holds at least one whole quarter
// (wholeQuarters). Throws TallyReadFailure where the history cannot be read.
TallyRows quarterHourRows(sqlite3* db, std::optional<int64_t> periodStart,
                          std::optional<int64_t> periodEnd);

// The quarter hours, numbered from 1970, that lie wholly in the period and before the quarter
// counts' time limit: first <= quarter < last. None where there is no such quarter.
struct QuarterSpan {
    int64_t first = 0;
    int64_t last = 0;
};
std::optional<QuarterSpan> wholeQuarters(std::optional<int64_t> periodStart,
                                         std::optional<int64_t> periodEnd);

}  // namespace korvane
