#pragma once

#include "Korvane/insights/InsightsDashboardContent.h"
#include "KorvaneKit/insights/Calendar.h"

namespace korvane::testing {

// Made on first use: ICU takes its default locale from the environment when it starts, and
// the test main sets en_US only once it runs.
inline const Calendar& utcCalendar() {
    static const Calendar calendar = Calendar::gregorian("UTC", "en_US");
    return calendar;
}

// The last 90 days' dashboard content of `snapshot`, loaded.
inline InsightsDashboardContent contentWith(InsightsSnapshot snapshot) {
    return InsightsDashboardContent(InsightsPeriod::last90Days, std::move(snapshot), false);
}

}  // namespace korvane::testing
