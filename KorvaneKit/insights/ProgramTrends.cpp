/*
 * Turns per-program daily run rows into Entry values, then lines those entries up on calendar
 * buckets for sparklines. parse drops malformed rows. make finds the range and picks the unit,
 * then builds consecutive bucket starts. It adds each entry to its program's total, and also to a
 * trend slot when the start of the entry's unit matches a bucket. A bucket is found by its start
 * in seconds since 1970, used as a hash key, so it matches only when the calendar yields that
 * exact instant.
 */
#include "KorvaneKit/insights/ProgramTrends.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "KorvaneKit/insights/DayParser.h"
#include "KorvaneKit/insights/InsightsRowValues.h"

namespace korvane {

std::vector<ProgramTrends::Entry> ProgramTrends::parse(
    const std::vector<std::vector<DatabaseValue>>& rows, const Calendar& calendar) {
    DayParser parser(calendar);
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        // Rows shorter than 3 cells, rows with a non-text program or day, and days the parser
        // rejects are skipped; the count comes from cell 2.
        if (row.size() < 3) {
            continue;
        }
        const std::string* program = row[0].textPointer();
        const std::string* dayText = row[1].textPointer();
        if (program == nullptr || dayText == nullptr) {
            continue;
        }
        const auto day = parser.date(*dayText);
        if (!day) {
            continue;
        }
        entries.push_back({*program, *day, insightsRowValues::integer(row[2])});
    }
    return entries;
}

ProgramTrends ProgramTrends::make(const std::vector<Entry>& counts, std::optional<Date> start,
                                  std::optional<Date> end, CalendarComponent unit, Date now,
                                  const Calendar& calendar) {
    constexpr size_t maximumBuckets = 5000;
    constexpr int64_t maximumMonthlyMonths = 60;

    // 1. Range start.
    std::optional<Date> rangeStart;
    // An explicit start is moved to its local midnight. Without one, the earliest entry's day
    // begins the range; with neither, there is nothing to align.
    if (start) {
        rangeStart = calendar.startOfDay(*start);
    } else {
        for (const auto& entry : counts) {
            if (!rangeStart || entry.day < *rangeStart) {
                rangeStart = entry.day;
            }
        }
    }
    if (!rangeStart) {
        return {unit, {}, {}};
    }

    // 2. Range end: an instant, not a day.
    const Date rangeEnd = !end || *end > now ? now : *end - std::chrono::duration<double>(1);

    // 3. Unit.
    if (unit == CalendarComponent::month) {
        const auto months =
            calendar.componentDifference(CalendarComponent::month, *rangeStart, rangeEnd);
        // If componentDifference gives no answer, the unit stays monthly. With 61 whole months it
        // becomes yearly; exactly 60 stays monthly.
        if (months && *months > maximumMonthlyMonths) {
            unit = CalendarComponent::year;
        }
    }

    // 4., 5. Buckets and their positions.
    ProgramTrends trends{unit, {}, {}};
    std::unordered_map<double, size_t> positions;
    if (const auto first = calendar.dateInterval(unit, *rangeStart)) {
        std::optional<Date> cursor = first->start;
        // The first bucket is added even when it starts after rangeEnd, so any range with a start
        // has at least one bucket. A missing cursor from dateByAdding also ends the loop.
        while (cursor && trends.buckets.size() < maximumBuckets &&
               (trends.buckets.empty() || *cursor <= rangeEnd)) {
            // If two bucket starts ever give the same key, emplace keeps the first position.
            positions.emplace(secondsSince1970(*cursor), trends.buckets.size());
            trends.buckets.push_back(*cursor);
            // The next unit begins where this one ends, which keeps bucket starts on local
            // midnights where a daylight-saving change skips one.
            const auto interval = calendar.dateInterval(unit, *cursor);
            // When the calendar gives no interval for the cursor, the next start is one unit added
            // instead.
            cursor =
                interval ? std::optional(interval->end) : calendar.dateByAdding(unit, 1, *cursor);
        }
    }

    // 6. Programs.
    std::unordered_map<std::string, size_t> programIndex;
    for (const auto& entry : counts) {
        // Programs get their index in first-seen order and are appended once each, with one zero
        // per bucket.
        auto [found, added] = programIndex.try_emplace(entry.program, trends.programs.size());
        if (added) {
            trends.programs.push_back(
                {entry.program, 0, std::vector<int64_t>(trends.buckets.size(), 0)});
        }
        Program& program = trends.programs[found->second];
        program.total += entry.count;
        // An entry whose unit start is not a bucket (before the range, after its end, or past the
        // 5000 cap) raises only the total.
        if (const auto interval = calendar.dateInterval(unit, entry.day)) {
            if (const auto position = positions.find(secondsSince1970(interval->start));
                position != positions.end()) {
                program.trend[position->second] += entry.count;
            }
        }
    }

    // 7. Most runs first; equal totals by name.
    std::sort(trends.programs.begin(), trends.programs.end(),
              [](const Program& a, const Program& b) {
                  // Names are unique after the dedup above, so this is a strict order and the
                  // result does not depend on entry order.
                  return a.total != b.total ? a.total > b.total : a.name < b.name;
              });
    return trends;
}

}  // namespace korvane
