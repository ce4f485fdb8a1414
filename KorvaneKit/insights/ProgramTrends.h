#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// The most used programs of a period with their runs per calendar unit (their sparklines).
struct ProgramTrends {
    // The runs of one program on one local day.
    struct Entry {
        std::string program;
        Date day;  // local midnight
        int64_t count = 0;

        bool operator==(const Entry&) const = default;
    };

    struct Program {
        std::string name;
        int64_t total = 0;           // every run of the program in the entries
        std::vector<int64_t> trend;  // runs per bucket, in bucket order

        bool operator==(const Program&) const = default;
        const std::string& id() const { return name; }
    };

    CalendarComponent unit = CalendarComponent::day;  // the unit actually used
    std::vector<Date> buckets;                        // bucket starts, ascending, consecutive
    std::vector<Program> programs;  // most runs first; equal totals by name, ascending

    bool operator==(const ProgramTrends&) const = default;

    // Aligns the entries of a period [start, end) on buckets of `unit` in `calendar`: from the
    // unit holding the start's day (else the earliest entry's day) to the unit holding now
    // (or the period's last second, when it ended before now), at most 5000 buckets. Monthly
    // buckets become yearly when the range spans more than 60 whole months. A count whose day
    // lies in no bucket counts in its program's total only. Without entries and start: no
    // buckets and no programs.
    static ProgramTrends make(const std::vector<Entry>& counts, std::optional<Date> start,
                              std::optional<Date> end, CalendarComponent unit, Date now,
                              const Calendar& calendar);

    // Reads the rows of InsightsQueries::programDays, in row order. A row counts only with at
    // least 3 cells, a text program and a text day "YYYY-MM-DD" that `calendar` knows; other
    // rows are skipped without complaint.
    static std::vector<Entry> parse(const std::vector<std::vector<DatabaseValue>>& rows,
                                    const Calendar& calendar);
};

}  // namespace korvane
