#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/storage/HistoryItem.h"

namespace korvane {

// One day section of the compact History list: the runs first … first + count - 1 of the
// list it was cut from, in their order.
struct HistoryDay {
    // The start of the section's day, or the distant past for runs without a timestamp, plus
    // as many seconds as earlier sections of the same day in the list, so that the ids of one
    // list are unique.
    Date id;
    size_t first = 0;
    size_t count = 0;

    bool operator==(const HistoryDay&) const = default;

    // 0001-01-01 00:00 UTC, before every real timestamp: the day of runs without one.
    static Date distantPast();
};

// The day of a run: its calendar start of day, or none without a timestamp.
using HistoryDayKey = std::function<std::optional<Date>(const HistoryItem&)>;

// Cuts `items` into sections of consecutive runs of one day, in order. A run without a
// timestamp joins the section before it; only as the first run does it open one (the distant
// past's). A day that comes back after another day opens a new section whose id is one second
// later than its previous one.
std::vector<HistoryDay> groupHistoryByDay(const std::vector<HistoryItem>& items,
                                          const HistoryDayKey& dayOf);
std::vector<HistoryDay> groupHistoryByDay(const std::vector<HistoryItem>& items,
                                          const Calendar& calendar);

}  // namespace korvane
