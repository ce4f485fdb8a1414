#include "KorvaneKit/insights/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <stdexcept>

namespace korvane {
namespace {

UDate toUDate(Date date) {
    return secondsSince1970(date) * 1000.0;
}
Date fromUDate(UDate millis) {
    return dateFromSecondsSince1970(millis / 1000.0);
}

std::unique_ptr<icu::Calendar> makeGregorian(std::unique_ptr<icu::TimeZone> zone,
                                             const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), locale, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("Cannot create a calendar: ") + u_errorName(status));
    }
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

// ICU computes in 32-bit fields and silently wraps beyond about 5.8 million years, so every
// input and result is kept within 4 million years of 1970, where its arithmetic is exact.
constexpr double maximumMillis = 4.0e6 * 365.25 * 86400000.0;
constexpr int64_t maximumYears = 4'000'000;

bool representable(UDate millis) {
    return std::abs(millis) <= maximumMillis;
}

// `value` when its magnitude is at most `limit`, as ICU's field type.
std::optional<int32_t> bounded(int64_t value, int64_t limit) {
    if (value < -limit || value > limit) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

int64_t unitsIn4MillionYears(CalendarComponent component) {
    switch (component) {
        case CalendarComponent::day:
            return maximumYears * 366;
        case CalendarComponent::weekOfYear:
            return maximumYears * 53;
        case CalendarComponent::month:
            return maximumYears * 12;
        case CalendarComponent::year:
            return maximumYears;
    }
    return 0;
}

UCalendarDateFields fieldOf(CalendarComponent component) {
    switch (component) {
        case CalendarComponent::day:
            return UCAL_DATE;
        case CalendarComponent::weekOfYear:
            return UCAL_WEEK_OF_YEAR;
        case CalendarComponent::month:
            return UCAL_MONTH;
        case CalendarComponent::year:
            return UCAL_YEAR;
    }
    return UCAL_DATE;
}

void moveToMidnight(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

// Moves `calendar` to the first instant of the unit that holds its time.
void moveToStart(icu::Calendar& calendar, CalendarComponent component, UErrorCode& status) {
    switch (component) {
        case CalendarComponent::day:
            break;
        case CalendarComponent::weekOfYear: {
            // Stepping back by days avoids resolving week-of-year fields, whose numbering
            // around New Year depends on the locale's minimal days in the first week.
            moveToMidnight(calendar);
            const int32_t weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
            const int32_t back = (weekday - calendar.getFirstDayOfWeek(status) + 7) % 7;
            calendar.add(UCAL_DATE, -back, status);
            break;
        }
        case CalendarComponent::month:
            calendar.set(UCAL_DATE, 1);
            break;
        case CalendarComponent::year:
            calendar.set(UCAL_MONTH, UCAL_JANUARY);
            calendar.set(UCAL_DATE, 1);
            break;
    }
    moveToMidnight(calendar);
}

}  // namespace

Calendar::Calendar(std::unique_ptr<icu::Calendar> prototype) : prototype_(std::move(prototype)) {}

Calendar Calendar::current() {
    // detectHostTimeZone reads TZ afresh and calls tzset(), which keeps the C library (and so
    // SQLite's 'localtime') on the same zone as the days computed here.
    return Calendar(
        makeGregorian(std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone()),
                      icu::Locale::getDefault()));
}

Calendar Calendar::gregorian(const std::string& timeZoneIdentifier, const std::string& locale) {
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneIdentifier)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        throw std::invalid_argument("Unknown time zone: " + timeZoneIdentifier);
    }
    return Calendar(makeGregorian(std::move(zone), icu::Locale(locale.c_str())));
}

Calendar::Calendar(const Calendar& other) : prototype_(other.scratch()) {}

Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) {
        prototype_ = other.scratch();
    }
    return *this;
}

Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
Calendar::~Calendar() = default;

std::unique_ptr<icu::Calendar> Calendar::scratch() const {
    return std::unique_ptr<icu::Calendar>(prototype_->clone());
}

std::string Calendar::timeZoneIdentifier() const {
    icu::UnicodeString identifier;
    prototype_->getTimeZone().getID(identifier);
    std::string text;
    identifier.toUTF8String(text);
    return text;
}

Date Calendar::startOfDay(Date date) const {
    return dateInterval(CalendarComponent::day, date).value_or(DateInterval{date, date}).start;
}

std::optional<Date> Calendar::startOfDayByAdding(int64_t days, Date date) const {
    // Moving the day's first instant keeps its time of day, which on the target day is past
    // midnight when this day's midnight was skipped: the target's own start is taken afresh.
    const auto moved = dateByAdding(CalendarComponent::day, days, startOfDay(date));
    if (!moved) {
        return std::nullopt;
    }
    return startOfDay(*moved);
}

std::optional<Date> Calendar::dateByAdding(CalendarComponent component, int64_t value,
                                           Date date) const {
    const auto amount = bounded(value, unitsIn4MillionYears(component));
    if (!amount || !representable(toUDate(date))) {
        return std::nullopt;
    }
    auto calendar = scratch();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    calendar->add(fieldOf(component), *amount, status);
    const UDate result = calendar->getTime(status);
    if (U_FAILURE(status) || !representable(result)) {
        return std::nullopt;
    }
    return fromUDate(result);
}

std::optional<Date> Calendar::dateFromComponents(int64_t year, int64_t month, int64_t day) const {
    const auto y = bounded(year, maximumYears);
    const auto m = bounded(month - 1, unitsIn4MillionYears(CalendarComponent::month));
    const auto d = bounded(day, unitsIn4MillionYears(CalendarComponent::day));
    if (!y || !m || !d) {
        return std::nullopt;
    }
    auto calendar = scratch();
    calendar->clear();
    calendar->set(UCAL_YEAR, *y);
    calendar->set(UCAL_MONTH, *m);
    calendar->set(UCAL_DATE, *d);
    UErrorCode status = U_ZERO_ERROR;
    const UDate result = calendar->getTime(status);
    if (U_FAILURE(status) || !representable(result)) {
        return std::nullopt;
    }
    return fromUDate(result);
}

std::optional<DateInterval> Calendar::dateInterval(CalendarComponent component, Date date) const {
    if (!representable(toUDate(date))) {
        return std::nullopt;
    }
    auto calendar = scratch();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    moveToStart(*calendar, component, status);
    const UDate start = calendar->getTime(status);
    const int32_t step = component == CalendarComponent::weekOfYear ? 7 : 1;
    calendar->add(component == CalendarComponent::weekOfYear ? UCAL_DATE : fieldOf(component), step,
                  status);
    // The unit's start may lie after a skipped midnight; the next unit starts at its own
    // first instant.
    moveToMidnight(*calendar);
    const UDate end = calendar->getTime(status);
    if (U_FAILURE(status) || !representable(start) || !representable(end)) {
        return std::nullopt;
    }
    return DateInterval{fromUDate(start), fromUDate(end)};
}

int Calendar::weekday(Date date) const {
    auto calendar = scratch();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    const int32_t weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    return U_FAILURE(status) ? 1 : weekday;
}

std::optional<int64_t> Calendar::daysBetween(Date from, Date to) const {
    if (!representable(toUDate(from)) || !representable(toUDate(to))) {
        return std::nullopt;
    }
    // The local Julian day numbers: a count of whole days that neither a day's length nor
    // the hour at which it begins can shift.
    const auto julianDay = [this](Date date, UErrorCode& status) {
        auto calendar = scratch();
        calendar->setTime(toUDate(date), status);
        return static_cast<int64_t>(calendar->get(UCAL_JULIAN_DAY, status));
    };
    UErrorCode status = U_ZERO_ERROR;
    const int64_t difference = julianDay(to, status) - julianDay(from, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return difference;
}

std::optional<int64_t> Calendar::componentDifference(CalendarComponent component, Date from,
                                                     Date to) const {
    if (!representable(toUDate(from)) || !representable(toUDate(to))) {
        return std::nullopt;
    }
    auto calendar = scratch();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(from), status);
    const int32_t difference = calendar->fieldDifference(toUDate(to), fieldOf(component), status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return difference;
}

}  // namespace korvane
