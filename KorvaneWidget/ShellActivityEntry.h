#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsRecords.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// What the desktop widget shows for one moment: today's totals, the last seven days, the
// streak of active days and today's most used program.
struct ShellActivityEntry {
    // One bar pair of the seven-day chart.
    struct Day {
        Date day;                // local midnight
        int64_t succeeded = 0;   // runs with exit code 0
        int64_t other = 0;       // failed and interrupted runs together
        int64_t noExitCode = 0;  // runs recorded without an exit code (imported history)

        bool operator==(const Day&) const = default;
        Date id() const { return day; }
    };

    Date date;
    InsightsSummary today;
    std::vector<Day> days;  // oldest first
    int64_t streak = 0;
    std::optional<std::string> topProgram;

    bool operator==(const ShellActivityEntry&) const = default;

    // Where every load starts: zero totals, no days, streak 0, no program.
    static ShellActivityEntry empty(Date date);
    // The sample that the widget shows before any data, and with --preview: 214 commands
    // (198 succeeded, 12 failed), streak 4, "git", and seven days ending on `date`'s day.
    static ShellActivityEntry placeholder(Date date, const Calendar& calendar);
};

}  // namespace korvane
