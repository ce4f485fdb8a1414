#pragma once

#include <stop_token>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsSnapshot.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

class DataService;

// Computes statistics snapshots from the shared database: runs the card queries of a period
// and turns their rows into the cards. The queries are independent, so with several data
// services (each its own connection, for example from DataService::analytics()) they run
// several at once, with the same results as one after another.
class InsightsSnapshotLoader {
  public:
    // `services`: at least one data service on the shared database, owned by the caller and
    // alive while the loader is used. Throws std::invalid_argument for an empty list.
    explicit InsightsSnapshotLoader(std::vector<DataService*> services);

    // The snapshot of `period` seen at `now` in `calendar`, with computedAt = now. A query
    // that fails leaves only its card none (and is logged); the new-tools card is none for a
    // period without a start; only the first 20 likely fixes among the corrections are kept.
    // A stop request on `stopToken` stops every running query and throws CancellationError.
    InsightsSnapshot load(const InsightsPeriod& period, Date now, const Calendar& calendar,
                          std::stop_token stopToken) const;

  private:
    std::vector<DataService*> services_;
};

}  // namespace korvane
