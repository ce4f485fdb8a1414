#pragma once

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsCard.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsSnapshot.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// Turns the rows of one card's statement (InsightsQueries::card) into that card of a
// snapshot of `period` seen at `now`. A value: copies may be used on several threads at once.
class InsightsCardReader {
  public:
    // The at most 20 likely fixes that the corrections card keeps.
    static constexpr size_t shownCorrections = 20;

    InsightsCardReader(const InsightsPeriod& period, const InsightsPeriod::Interval& interval,
                       Date now)
        : period_(period), interval_(interval), now_(now) {}

    // Sets only `card`'s own member of `snapshot` from `result`, with dates read in
    // `calendar`, so that threads may read different cards into one snapshot at once. Never
    // throws for rows of the wrong shape: they give zeros or are skipped.
    void read(InsightsCard card, const DatabaseResult& result, const Calendar& calendar,
              InsightsSnapshot& snapshot) const;

  private:
    InsightsPeriod period_;
    InsightsPeriod::Interval interval_;
    Date now_;
};

}  // namespace korvane
