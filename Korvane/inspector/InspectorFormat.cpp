#include "Korvane/inspector/InspectorFormat.h"

#include <algorithm>
#include <cmath>

#include "Korvane/history/HistoryFormatters.h"
#include "Korvane/insights/InsightsFormat.h"
#include "Korvane/support/TimeFormat.h"

namespace korvane::inspector_format {

QString startTime(Date date) {
    return time_format::dateTime(date);
}

QString recentRunTime(Date date) {
    return time_format::dateTime(date);
}

QString day(Date date) {
    return time_format::date(date);
}

QString relativeAge(Date date, Date now) {
    // The same words as the history list's rows.
    return history_format::relative(date, now).value_or(QString());
}

std::chrono::milliseconds untilRelativeAgeChanges(Date date, Date now) {
    using std::chrono::milliseconds;
    constexpr milliseconds longest = std::chrono::hours(1);
    const double elapsed = secondsSince1970(now) - secondsSince1970(date);
    if (!std::isfinite(elapsed)) {
        return longest;
    }
    // The unit the words count in: each of a week, a month and a year is whole days.
    const double apart = std::abs(elapsed);
    const double unit = apart < 60 ? 1 : apart < 3600 ? 60 : apart < 86400 ? 3600 : 86400;
    const double whole = std::floor(apart / unit) * unit;
    // A past date reads otherwise when the next whole unit has passed; a future one when the
    // whole it counts now is no longer left.
    double seconds = elapsed >= 0 ? whole + unit - apart : apart - whole;
    if (seconds <= 0) {
        seconds = unit;
    }
    const auto wait =
        milliseconds(static_cast<int64_t>(std::ceil(std::min(seconds, 3600.0) * 1000)));
    return std::clamp(wait, milliseconds(1), longest);
}

QString duration(int64_t seconds) {
    return time_format::duration(seconds);
}

QString averageDuration(double seconds) {
    if (!std::isfinite(seconds)) {
        return {};
    }
    // std::round rounds halves away from zero.
    return duration(static_cast<int64_t>(std::round(seconds)));
}

QString count(int64_t value) {
    return insights_format::integer(value);
}

}  // namespace korvane::inspector_format
