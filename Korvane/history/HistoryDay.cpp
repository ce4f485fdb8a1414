/*
 * Splits a history list into day sections in one pass, comparing each run's day with the day of
 * the section being extended. A counter per day moves each repeated section of that day one second
 * later, so section ids stay unique.
 */
#include "Korvane/history/HistoryDay.h"

#include <map>

namespace korvane {

Date HistoryDay::distantPast() {
    // 1969 years before 1970, of which 477 are leap years.
    return dateFromSecondsSince1970(-62'135'596'800.0);
}

std::vector<HistoryDay> groupHistoryByDay(const std::vector<HistoryItem>& items,
                                          const HistoryDayKey& dayOf) {
    std::vector<HistoryDay> days;
    std::map<Date, int64_t> counts;
    std::optional<Date> current;
    for (size_t index = 0; index < items.size(); ++index) {
        const std::optional<Date> day = dayOf(items[index]);
        // A run with no day, or with the current section's day, extends the last section; only the
        // very first run can open a section without a day.
        if (!days.empty() && (!day || day == current)) {
            ++days.back().count;
            continue;
        }
        const Date key = day.value_or(HistoryDay::distantPast());
        // The post-increment yields 0 the first time: days A, B, A give the ids A, B, A+1s.
        const int64_t opened = counts[key]++;
        days.push_back({key + std::chrono::seconds(opened), index, 1});
        current = key;
    }
    return days;
}

std::vector<HistoryDay> groupHistoryByDay(const std::vector<HistoryItem>& items,
                                          const Calendar& calendar) {
    return groupHistoryByDay(items, [&calendar](const HistoryItem& item) -> std::optional<Date> {
        if (!item.timestamp()) {
            return std::nullopt;
        }
        return calendar.startOfDay(*item.timestamp());
    });
}

}  // namespace korvane
