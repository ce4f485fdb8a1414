#pragma once

#include <time.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "KorvaneKit/support/Date.h"
#include "support/TemporaryDirectory.h"

namespace korvane::testing {

// The time zones the statistics tests run under: no daylight saving, a one-hour change in
// spring and autumn on either side of the Atlantic, and a half-hour change in the southern
// hemisphere.
inline const std::string insightsTimeZones[] = {"UTC", "America/New_York", "Europe/Berlin",
                                                "Australia/Lord_Howe"};

// Puts the process into time zone `zone` (TZ and the C library, so that SQLite's 'localtime'
// follows) for the lifetime of the object, then restores the previous zone.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const std::string& zone) : environment_(std::in_place, "TZ", zone) {
        ::tzset();
    }
    ~ScopedTimeZone() {
        environment_.reset();
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<ScopedEnvironment> environment_;
};

// The instant of a local wall time in the process's current zone, as the C library sees it;
// an oracle independent of the ICU calendars under test.
inline Date localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    const time_t seconds = ::mktime(&fields);
    if (seconds == -1) {
        throw std::runtime_error("mktime failed");
    }
    return dateFromSecondsSince1970(static_cast<double>(seconds));
}

inline Date utcSeconds(int64_t seconds) {
    return dateFromSecondsSince1970(static_cast<double>(seconds));
}

}  // namespace korvane::testing
