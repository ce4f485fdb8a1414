#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// The most used programs of a period with their runs per calendar unit.
struct ProgramTrends {
    // The runs of one program on one local day.
    struct Entry {
        std::string program;
        Date day;  // local midnight
        int64_t count = 0;

        bool operator==(const Entry&) const = default;
    };

    // Reads the rows of InsightsQueries::programDays, in row order. A row counts only with at
    // least 3 cells, a text program and a text day "YYYY-MM-DD" that `calendar` knows; other
    // rows are skipped without complaint.
    static std::vector<Entry> parse(const std::vector<std::vector<DatabaseValue>>& rows,
                                    const Calendar& calendar);
};

}  // namespace korvane
