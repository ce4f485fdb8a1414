/*
 * Builds the empty entry that every load starts from, and the fixed sample the widget shows in
 * preview, whose seven days come from a table of counts.
 */
#include "KorvaneWidget/ShellActivityEntry.h"

#include <array>

namespace korvane {

ShellActivityEntry ShellActivityEntry::empty(Date date) {
    return ShellActivityEntry{.date = date};
}

ShellActivityEntry ShellActivityEntry::placeholder(Date date, const Calendar& calendar) {
    static constexpr std::array<int64_t, 7> counts = {120, 210, 0, 180, 260, 150, 214};
    ShellActivityEntry entry = empty(date);
    entry.today =
        InsightsSummary{.commands = 214, .succeeded = 198, .failed = 12, .interrupted = 4};
    entry.streak = 4;
    entry.topProgram = "git";
    const Date start = calendar.startOfDay(date);
    for (size_t index = 0; index < counts.size(); ++index) {
        // Index 0 gives -6 and index 6 gives 0, so the seven days end on `date`'s own day; a day
        // the calendar cannot add falls back to that day's start.
        const auto offset = static_cast<int64_t>(index) - 6;
        const Date day =
            calendar.dateByAdding(CalendarComponent::day, offset, start).value_or(start);
        // Integer division splits each count: 214 gives 192 succeeded and 21 other, and the zero
        // day gives two empty bars.
        entry.days.push_back(
            {.day = day, .succeeded = counts[index] * 9 / 10, .other = counts[index] / 10});
    }
    return entry;
}

}  // namespace korvane
