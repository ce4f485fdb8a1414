/*
 * Gives each period kind its persisted raw value, picker label, bucket units and concrete bounds.
 * fromRawValue inverts rawValue, both for the four fixed periods and for year(n). interval turns a
 * kind into local-midnight bounds through the calendar and never lets an end pass tomorrow's
 * midnight. The dashboard reads these bounds and units to build its queries and buckets.
 */
#include "KorvaneKit/insights/InsightsPeriod.h"

#include <algorithm>

#include "KorvaneKit/insights/DecimalInteger.h"
#include "KorvaneKit/support/Localized.h"

namespace korvane {
namespace {

constexpr std::string_view yearPrefix = "year:";

}  // namespace

const std::vector<InsightsPeriod>& InsightsPeriod::recent() {
    // Built once on the first call and shared afterwards; allTime is not in the list.
    static const std::vector<InsightsPeriod> periods = {last30Days, last90Days, lastYear};
    return periods;
}

std::optional<InsightsPeriod> InsightsPeriod::fromRawValue(std::string_view rawValue) {
    // Each candidate is compared with that period's own rawValue, so the accepted strings always
    // match what rawValue writes.
    for (const auto& period : {last30Days, last90Days, lastYear, allTime}) {
        if (rawValue == period.rawValue()) {
            return period;
        }
    }
    if (rawValue.starts_with(yearPrefix)) {
        // For example, "year:2023" gives year(2023). A suffix that parseDecimalInteger rejects
        // falls through to none.
        if (const auto number = parseDecimalInteger(rawValue.substr(yearPrefix.size()))) {
            return year(*number);
        }
    }
    return std::nullopt;
}

std::optional<int64_t> InsightsPeriod::yearNumber() const {
    return kind_ == Kind::year ? std::optional(year_) : std::nullopt;
}

std::string InsightsPeriod::rawValue() const {
    switch (kind_) {
        case Kind::year:
            // Writes the signed decimal form, so a value that parses back through fromRawValue
            // keeps its round trip; for example, year(-5) gives "year:-5".
            return std::string(yearPrefix) + std::to_string(year_);
        case Kind::last30Days:
            return "last30Days";
        case Kind::last90Days:
            return "last90Days";
        case Kind::lastYear:
            return "lastYear";
        case Kind::allTime:
            return "allTime";
    }
    // This fallback and the ones after the other switches are reached only for a kind outside the
    // enumeration.
    return {};
}

std::string InsightsPeriod::title() const {
    switch (kind_) {
        case Kind::year:
            return std::to_string(year_);
        case Kind::last30Days:
            return localized("Last 30 Days", "Statistics period picker option");
        case Kind::last90Days:
            return localized("Last 90 Days", "Statistics period picker option");
        case Kind::lastYear:
            return localized("Last 365 Days", "Statistics period picker option");
        case Kind::allTime:
            return localized("All Time",
                             "Statistics period picker option covering the whole history");
    }
    return {};
}

// Activity is bucketed more finely than trends. Last 90 days gives about 90 day buckets here and
// about 13 weeks in trendBucket.
CalendarComponent InsightsPeriod::bucket() const {
    switch (kind_) {
        case Kind::last30Days:
        case Kind::last90Days:
            return CalendarComponent::day;
        case Kind::lastYear:
        case Kind::year:
            return CalendarComponent::weekOfYear;
        case Kind::allTime:
            return CalendarComponent::month;
    }
    return CalendarComponent::day;
}

CalendarComponent InsightsPeriod::trendBucket() const {
    switch (kind_) {
        case Kind::last30Days:
            return CalendarComponent::day;
        case Kind::last90Days:
            return CalendarComponent::weekOfYear;
        case Kind::lastYear:
        case Kind::allTime:
        case Kind::year:
            return CalendarComponent::month;
    }
    return CalendarComponent::day;
}

bool InsightsPeriod::showsCalendar() const {
    // last30Days and allTime have no calendar.
    return kind_ == Kind::last90Days || kind_ == Kind::lastYear || kind_ == Kind::year;
}

InsightsPeriod::Interval InsightsPeriod::interval(Date now, const Calendar& calendar) const {
    // Every run the period counts lies on one of the days the activity and the calendar
    // draw, which end today.
    const auto tomorrow = calendar.startOfDayByAdding(1, now);
    // Today is one of the counted days. daysBack(29) runs from the midnight 29 days before today
    // to tomorrow's midnight, which is 30 local days.
    const auto daysBack = [&](int64_t days) {
        return Interval{calendar.startOfDayByAdding(-days, now), tomorrow};
    };
    switch (kind_) {
        case Kind::last30Days:
            return daysBack(29);
        case Kind::last90Days:
            return daysBack(89);
        case Kind::lastYear:
            return daysBack(364);
        case Kind::allTime:
            return {};
        case Kind::year: {
            const auto start = calendar.dateFromComponents(year_, 1, 1);
            // When the calendar cannot form 1 January of year_, the result is the same unbounded
            // Interval that allTime returns.
            if (!start) {
                return {};
            }
            // If this addition fails, end stays none and the year has no upper bound.
            auto end = calendar.dateByAdding(CalendarComponent::year, 1, *start);
            if (end && tomorrow) {
                // For a past year, tomorrow lies after the next 1 January, so the end stays there.
                // In the current year the end becomes tomorrow's midnight. For a future year,
                // tomorrow is before the start, so the end equals the start and the interval is
                // empty.
                end = std::clamp(*tomorrow, *start, *end);
            }
            return {start, end};
        }
    }
    return {};
}

}  // namespace korvane
