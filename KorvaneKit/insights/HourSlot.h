#pragma once

#include <cstdint>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// The runs of one local hour, split by outcome.
struct HourSlot {
    Date day;  // local midnight of the slot's day
    int64_t hour = 0;
    int64_t total = 0;
    int64_t succeeded = 0;
    int64_t failed = 0;
    int64_t interrupted = 0;

    bool operator==(const HourSlot&) const = default;

    // Reads the rows of InsightsQueries::hourSlots, in row order. A row counts only with at
    // least 5 cells and a first cell of 13 characters "YYYY-MM-DD HH" whose day `calendar`
    // knows; other rows are skipped without complaint.
    static std::vector<HourSlot> parse(const std::vector<std::vector<DatabaseValue>>& rows,
                                       const Calendar& calendar);
};

}  // namespace korvane
