#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// The span of history that the statistics describe: one calendar year, the last 30, 90 or
// 365 days up to now, or the whole history. Persisted and compared as its raw value.
class InsightsPeriod {
  public:
    enum class Kind { year, last30Days, last90Days, lastYear, allTime };

    // The bounds of a period: start inclusive, end exclusive; none = unbounded.
    struct Interval {
        std::optional<Date> start;
        std::optional<Date> end;

        bool operator==(const Interval&) const = default;
    };

    static InsightsPeriod year(int64_t number) { return InsightsPeriod(Kind::year, number); }
    static const InsightsPeriod last30Days;
    static const InsightsPeriod last90Days;
    static const InsightsPeriod lastYear;
    static const InsightsPeriod allTime;

    // The rolling periods, shortest first, as the period picker lists them before the years.
    static const std::vector<InsightsPeriod>& recent();

    // The period whose raw value is `rawValue`: "last30Days", "last90Days", "lastYear",
    // "allTime" (exactly, case-sensitive), or "year:" followed by a decimal 64-bit integer
    // with an optional sign. Any other text gives none.
    static std::optional<InsightsPeriod> fromRawValue(std::string_view rawValue);

    Kind kind() const { return kind_; }
    // The year number of year(n); none for the other periods.
    std::optional<int64_t> yearNumber() const;

    std::string rawValue() const;
    std::string id() const { return rawValue(); }
    // The picker's label: localized for the fixed periods, the plain number for a year.
    std::string title() const;
    // The unit of the activity buckets.
    CalendarComponent bucket() const;
    // The unit of the program-trend buckets.
    CalendarComponent trendBucket() const;
    // Whether the dashboard shows the day calendar for this period.
    bool showsCalendar() const;

    // The period's bounds seen from `now` in `calendar`. The rolling periods start at the
    // local midnight 29, 89 or 364 days before today's; a year runs from its 1 January 00:00
    // to the next one (both none when the calendar cannot represent it); both end at the
    // latest at tomorrow's midnight, so that a run dated after today (a clock set ahead) is
    // in none of them, and a year wholly after today is empty (it ends where it starts). All
    // time has neither bound: it holds every run, undated and ahead ones too.
    Interval interval(Date now, const Calendar& calendar) const;

    bool operator==(const InsightsPeriod&) const = default;

  private:
    constexpr InsightsPeriod(Kind kind, int64_t year) : kind_(kind), year_(year) {}

    Kind kind_;
    int64_t year_;  // 0 unless kind_ is year
};

inline constexpr InsightsPeriod InsightsPeriod::last30Days{Kind::last30Days, 0};
inline constexpr InsightsPeriod InsightsPeriod::last90Days{Kind::last90Days, 0};
inline constexpr InsightsPeriod InsightsPeriod::lastYear{Kind::lastYear, 0};
inline constexpr InsightsPeriod InsightsPeriod::allTime{Kind::allTime, 0};

}  // namespace korvane

template <>
struct std::hash<korvane::InsightsPeriod> {
    size_t operator()(const korvane::InsightsPeriod& period) const {
        return std::hash<std::string>()(period.rawValue());
    }
};
