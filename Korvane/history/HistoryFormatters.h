#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "KorvaneKit/support/Date.h"

// The formatters of the History list's rows and day sections. Each is an ICU formatter made
// once per process, on first use, in the locale of times (time_format::locale(): LC_ALL,
// LC_TIME, LANG) and time zone (TZ, else the system's) of that moment, and used from the GUI
// thread only. Dates, times and durations read as everywhere else (time_format).
namespace korvane {
class Calendar;
}

namespace korvane::history_format {

// "Jun 7, 2024" (en_US), as time_format::date().
QString date(Date date);
// "2:03:09 PM" (en_US), "14:03:09" (de_DE), as time_format::time().
QString time(Date date);
// `date` relative to `now` in whole, written-out units: "5 minutes ago", "in 2 days"; none
// when the formatter gives nothing.
std::optional<QString> relative(Date date, Date now);
// `seconds` in narrow hours, minutes and seconds, zero units left out (no days: 90,000 s read
// "25h"): "1h 2m 5s", "1m". All units zero reads "0s"; a negative duration keeps its minus
// sign in front of the same units. As time_format::duration(), kept per distinct value.
QString duration(int64_t seconds);
// The header of a day section: the locale's word for today, yesterday or tomorrow (as
// `calendar` puts `day` and `now`), else the full date with the weekday.
QString dayHeader(Date day, Date now, const Calendar& calendar);

}  // namespace korvane::history_format
