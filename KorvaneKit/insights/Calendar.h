#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <unicode/uversion.h>

#include "KorvaneKit/support/Date.h"

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace korvane {

// The calendar units in which statistics are bucketed and periods are measured.
enum class CalendarComponent { day, weekOfYear, month, year };

// A half-open span of time [start, end).
struct DateInterval {
    Date start;
    Date end;

    bool operator==(const DateInterval&) const = default;
};

// The Gregorian calendar of one time zone and one set of week rules (first weekday), over
// ICU. A value: copies are independent, and every operation is const and works on its own
// scratch copy, so one Calendar may be used from several threads at once.
//
// Dates are handled within 4 million years of 1970; operations outside that range give none
// (startOfDay: the date unchanged) instead of wrapped results.
//
// Local times that a daylight-saving change skips resolve to the first valid instant after
// the gap, and local times that occur twice resolve to the first occurrence, so the start of
// a day is always the first instant of that day.
class Calendar {
  public:
    // The user's calendar: the process's time zone (the TZ environment variable, else the
    // system's zone; re-read on every call, and the C library is re-synchronised with it so
    // that SQLite's 'localtime' agrees) and the week rules of the default locale.
    static Calendar current();
    // The calendar of the IANA zone `timeZoneIdentifier` (for example "Europe/Berlin") with
    // the week rules of `locale` ("en_US": weeks begin on Sunday; "de_DE": on Monday).
    // Throws std::invalid_argument for a zone that ICU does not know.
    static Calendar gregorian(const std::string& timeZoneIdentifier,
                              const std::string& locale = "en_US");

    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;
    ~Calendar();

    // The zone's identifier, e.g. "America/New_York".
    std::string timeZoneIdentifier() const;

    // The first instant of the local day that contains `date`.
    Date startOfDay(Date date) const;
    // The first instant of the local day `days` days after (before, when negative) the day
    // that contains `date`, also where a daylight-saving change moved either day's midnight;
    // none when the result lies outside the calendar's range.
    std::optional<Date> startOfDayByAdding(int64_t days, Date date) const;
    // `date` moved by `value` units, keeping its local time of day where that exists; none
    // when the result lies outside the calendar's range or `value` is out of reach.
    std::optional<Date> dateByAdding(CalendarComponent component, int64_t value, Date date) const;
    // The first instant of the local day year-month-day (month 1 = January). Months and days
    // out of range roll over into the neighbouring ones; none when the calendar cannot
    // represent the date.
    std::optional<Date> dateFromComponents(int64_t year, int64_t month, int64_t day) const;
    // The local day, week (from the locale's first weekday), month or year that contains
    // `date`; none when the calendar cannot represent it.
    std::optional<DateInterval> dateInterval(CalendarComponent component, Date date) const;
    // The weekday of `date`'s local day: 1 = Sunday ... 7 = Saturday.
    int weekday(Date date) const;
    // The calendar days from the local day of `from` to that of `to` (negative when `to`'s
    // comes first), whatever their times of day; none when the calendar cannot compute it.
    std::optional<int64_t> daysBetween(Date from, Date to) const;
    // The whole units from `from` to `to` (negative when `to` comes first), measured in local
    // time; none when the calendar cannot compute it.
    std::optional<int64_t> componentDifference(CalendarComponent component, Date from,
                                               Date to) const;

  private:
    explicit Calendar(std::unique_ptr<icu::Calendar> prototype);
    std::unique_ptr<icu::Calendar> scratch() const;

    std::unique_ptr<icu::Calendar> prototype_;
};

}  // namespace korvane
