#include "Korvane/inspector/InspectorFormat.h"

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
