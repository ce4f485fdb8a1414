#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/CommandOutcome.h"
#include "KorvaneKit/insights/HourSlot.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// The runs of one calendar unit (day, week or month), split by outcome; or, gathered, the
// runs of all time dated before 1990 or after tomorrow (clocks set wrong), from the first of
// their days to the end of the last.
struct ActivityBucket {
    Date start;
    Date end;
    int64_t succeeded = 0;
    int64_t failed = 0;
    int64_t interrupted = 0;
    int64_t unknown = 0;
    bool gathered = false;

    bool operator==(const ActivityBucket&) const = default;
    Date id() const { return start; }
    int64_t total() const { return succeeded + failed + interrupted + unknown; }
    int64_t count(CommandOutcome outcome) const;
};

// The runs of one hour of one weekday, over the whole period.
struct HeatCell {
    int weekday = 1;  // 1 = Sunday ... 7 = Saturday
    int hour = 0;     // local time
    int64_t count = 0;

    bool operator==(const HeatCell&) const = default;
    int id() const { return weekday * 24 + hour; }
};

// The runs of one local day.
struct DayCount {
    Date day;  // local midnight
    int64_t count = 0;

    bool operator==(const DayCount&) const = default;
    Date id() const { return day; }
};

// When the user works: runs per unit by outcome, a weekday-by-hour heat map, runs per active
// day, active days, streaks of consecutive active days and the busiest day.
struct InsightsActivity {
    CalendarComponent unit = CalendarComponent::day;
    std::vector<ActivityBucket> buckets;  // ascending, every unit of the range
    std::vector<HeatCell> heatmap;        // 168 cells: weekday 1..7, within it hour 0..23
    std::vector<DayCount> days;           // active days, ascending
    std::optional<Date> firstDay;
    std::optional<Date> lastDay;
    int64_t activeDays = 0;
    int64_t daysInRange = 0;
    int64_t longestStreak = 0;
    int64_t currentStreak = 0;
    std::optional<Date> busiestDay;
    int64_t busiestDayCount = 0;

    bool operator==(const InsightsActivity&) const = default;

    // Computes the activity of the period [start, end) (either bound may be open) from its
    // hour slots, bucketed by `unit` in `calendar`, as seen at `now`:
    // - every unit from the one holding the first day (the start's day, else the first
    //   active day) to the one holding the range end (today, or the period's last day when
    //   the period ended before now) has a bucket, at most 5000 of them; a period without
    //   either bound (all time) goes on to the unit of its last run dated tomorrow at the
    //   latest; its runs dated later, and those dated before 1990 (clocks set wrong), stand in
    //   one gathered bucket after the others and one before them, so that a single run dated
    //   2100 or 1970 never stretches the history into hundreds of empty units; a period with
    //   an end has no bucket after its range end;
    // - slots whose hour is not 0..23 count in the days, streaks and busiest day only;
    // - the current streak counts back from today (or from yesterday while today has no
    //   runs yet), and is 0 for a period that ended before today.
    static InsightsActivity make(const std::vector<HourSlot>& slots, std::optional<Date> start,
                                 std::optional<Date> end, CalendarComponent unit, Date now,
                                 const Calendar& calendar);
    // No runs and no bounds: no buckets, 168 empty heat cells and every figure 0.
    static InsightsActivity empty(CalendarComponent unit);

    // The heat cell with the most runs (the first one on ties); none when no cell has any.
    std::optional<HeatCell> peak() const;
    // The last day the buckets show: the last day of the range, or the last run's day of a
    // gathered bucket after it.
    std::optional<Date> lastShownDay() const;
};

}  // namespace korvane
