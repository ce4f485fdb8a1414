#pragma once

#include <unicode/locid.h>

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "KorvaneKit/support/Date.h"

// The one way the application writes a moment and a duration, wherever it shows one (the
// history list, the inspector, the statistics, the review of stored history): in the user's
// locale for times (LC_ALL, else LC_TIME, else LANG) and time zone (TZ, else the system's).
namespace korvane::time_format {

// The skeletons of date() and time(), for a formatter kept by a caller that formats many.
inline constexpr const char* dateSkeleton = "yMMMd";
inline constexpr const char* timeSkeleton = "jmmss";

// The ICU locale of a POSIX locale name as the environment gives it ("de_DE.UTF-8@euro" is
// German in Germany); none for an empty name, "C" or "POSIX".
std::optional<icu::Locale> localeFromPosixName(const std::string& name);
// The locale that times are written in: the first of LC_ALL, LC_TIME and LANG that is set
// and not empty, else ICU's default. Read from the environment on each call.
icu::Locale locale();

// Year, abbreviated month and day: "Dec 13, 2026" (en_US), "13. Dez. 2026" (de_DE).
QString date(Date date, const icu::Locale& locale = time_format::locale());
// Hours, minutes and seconds on the locale's clock: "6:38:32 PM" (en_US), "18:38:32" (de_DE).
QString time(Date date, const icu::Locale& locale = time_format::locale());
// Both, as the locale joins them: "Dec 13, 2026, 6:38:32 PM".
QString dateTime(Date date, const icu::Locale& locale = time_format::locale());
// `date` with the fields of an ICU skeleton, ordered as the locale writes them: "MMMd" gives
// "Dec 13"; empty for a skeleton ICU cannot make a format of.
QString withSkeleton(Date date, const char* skeleton,
                     const icu::Locale& locale = time_format::locale());
// Whole seconds in narrow hours, minutes and seconds, zero units left out: "1h 2m 5s",
// "1m 1s", "0s"; a negative duration keeps its minus sign in front.
QString duration(int64_t seconds, const icu::Locale& locale = time_format::locale());

}  // namespace korvane::time_format
