#pragma once

#include <QString>
#include <chrono>
#include <cstdint>

#include "KorvaneKit/support/Date.h"

// The texts of the command inspector, formatted with ICU in the user's locale and time zone;
// times and durations read as everywhere else (time_format: LC_ALL, LC_TIME, LANG).
namespace korvane::inspector_format {

// A run's start with year, abbreviated month, day, hour, minute and second:
// "Nov 14, 2023, 10:13:20 PM", as time_format::dateTime().
QString startTime(Date date);
// A recent run's start, as startTime().
QString recentRunTime(Date date);
// A day with year, abbreviated month and day: "Nov 14, 2023".
QString day(Date date);
// How long before (or after) `now` `date` lies, in whole words and numbers: "3 hours ago",
// "in 2 days". Empty when ICU cannot say.
QString relativeAge(Date date, Date now);
// How long from `now` until relativeAge(date, …) may read otherwise: to the next whole
// second, minute, hour or day it counts in, at least a millisecond and at most an hour (a
// wall clock set or suspended meanwhile is caught up within that).
std::chrono::milliseconds untilRelativeAgeChanges(Date date, Date now);
// Whole seconds in narrow hours, minutes and seconds, zero units left out, as the history list
// writes them (time_format::duration()): "1h 2m 5s", "1h"; 0 gives "0s". A negative duration
// keeps its minus sign.
QString duration(int64_t seconds);
// Seconds rounded to whole ones, halves away from zero, then as duration().
QString averageDuration(double seconds);
// A count with the locale's grouping: "12,345".
QString count(int64_t value);

}  // namespace korvane::inspector_format
