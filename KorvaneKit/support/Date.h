#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace korvane {

// A point in time as seconds since 1970 in double precision, like the dates that shell hooks,
// history listings and synced records carry: sub-microsecond resolution for today's dates,
// and room for any whole-second value a 64-bit integer can hold. The database keeps whole
// seconds (see unixSeconds).
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

inline Date dateNow() {
    return Date(std::chrono::system_clock::now());
}

// `seconds` (with fraction) after 1970-01-01 00:00:00 UTC.
inline Date dateFromSecondsSince1970(double seconds) {
    return Date(std::chrono::duration<double>(seconds));
}

inline double secondsSince1970(Date date) {
    return date.time_since_epoch().count();
}

// Whole seconds since 1970, truncated toward zero; absent when the date is not finite or its
// whole seconds do not fit in a signed 64-bit integer.
std::optional<int64_t> unixSeconds(Date date);

// Whether `seconds` is finite and its whole part fits in a signed 64-bit integer.
bool fitsUnixSeconds(double seconds);

}  // namespace korvane
