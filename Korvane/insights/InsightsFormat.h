#pragma once

#include <QString>
#include <cstdint>

#include "KorvaneKit/support/Date.h"

// The texts of the statistics dashboard, formatted in the user's locale (counts in Qt's
// default locale, as the rest of the window writes them; percentages in the process's default
// ICU locale; dates, times and durations in that of times, LC_ALL, LC_TIME or LANG, as
// everywhere else) and time zone (TZ, else the system's).
namespace korvane::insights_format {

// 12,345
QString integer(int64_t value);
// 0.426 -> "43%"
QString percent(double fraction);
// Year, abbreviated month and day: "Jun 20, 2024", as time_format::date().
QString date(Date date);
// The range from `from` to `to` with year, abbreviated month and day: "Mar 23 – Jun 20, 2024".
QString dateInterval(Date from, Date to);
// The time of day in the locale's short time style: "6:00 PM".
QString time(Date date);
// `date` with the fields of an ICU skeleton, ordered as the locale writes them: "MMMd" gives
// "Jan 5", "EEEyMMMd" "Mon, Jan 5, 2026", "j" the hour "10 AM" or "10".
QString dateWithSkeleton(Date date, const char* skeleton);
// The range from `from` to `to` with the fields of an ICU skeleton: "MMMd" gives
// "Jan 5 – 11", "j" the hours "10 – 11 AM".
QString intervalWithSkeleton(Date from, Date to, const char* skeleton);
// The locale's name of weekday 1 (Sunday) to 7 (Saturday): "Tuesday", or "Tue" abbreviated;
// empty outside 1 to 7.
QString weekdayName(int weekday, bool abbreviated);

// A duration in narrow units with at most two of them: days and hours from 86,400 seconds
// on (measured before rounding), else hours, minutes and seconds. Whole seconds; the largest
// non-zero unit and the next allowed one, that one rounded half away from zero with carry
// and left out when 0: "42s", "1h 30m", "24h", "1d 1h". Negative or NaN seconds count as 0.
QString durationText(double seconds);
// A number of days in wide units: "1 day", "12 days".
QString daysText(int64_t days);

}  // namespace korvane::insights_format
