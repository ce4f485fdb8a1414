/*
 * Builds the History list's date, time, relative-time, duration and day-header strings with ICU.
 * The date, time and relative formatters are function-local statics, built on first call and kept
 * for the process with the locale and zone of that moment. Date formatters get the user's time
 * zone and a Gregorian calendar with no Julian cutover. Durations are cached per thread by value.
 * The day header's full-date formatter is rebuilt whenever the calendar's zone identifier changes.
 * A formatter that ICU fails to build makes its function return an empty string or none.
 */
#include "Korvane/history/HistoryFormatters.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "Korvane/support/TimeFormat.h"
#include "KorvaneKit/insights/Calendar.h"

namespace korvane::history_format {
namespace {

// Both ICU and QString hold UTF-16 code units, so the buffer is copied as is and length() counts
// the same units on both sides.
QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

UDate toUDate(Date date) {
    // ICU's UDate counts milliseconds since 1970, so the seconds are scaled by 1000.
    return secondsSince1970(date) * 1000.0;
}

// The Gregorian calendar also before 1582, as every other date of the product is counted, so
// that the distant past reads as January 1 of the year 1.
void useProlepticGregorian(icu::DateFormat& format) {
    // The format keeps its current calendar until the change succeeds. A non-Gregorian calendar,
    // or a failed change, leaves the format untouched, and unique_ptr frees the clone.
    std::unique_ptr<icu::Calendar> calendar(format.getCalendar()->clone());
    if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(calendar.get())) {
        UErrorCode status = U_ZERO_ERROR;
        // A cutover of -1e300 ms lies before any date the list can show, so no date is counted as
        // Julian.
        gregorian->setGregorianChange(-1e300, status);
        if (U_SUCCESS(status)) {
            // adoptCalendar takes ownership, so the clone is released rather than freed here.
            format.adoptCalendar(calendar.release());
        }
    }
}

icu::TimeZone* userTimeZone() {
    const auto identifier = Calendar::current().timeZoneIdentifier();
    // The new zone is owned by the caller; callers hand it straight to adoptTimeZone.
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier));
}

// In the locale and with the skeleton that every other place writes times with.
std::unique_ptr<icu::DateFormat> skeletonFormat(const char* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(
        icu::UnicodeString(skeleton), time_format::locale(), status));
    // A null formatter is kept in the caller's static, and formatted() then yields an empty string
    // for every date.
    if (U_FAILURE(status) || !format) {
        return nullptr;
    }
    format->adoptTimeZone(userTimeZone());
    useProlepticGregorian(*format);
    return format;
}

QString formatted(const std::unique_ptr<icu::DateFormat>& format, Date date) {
    if (!format) {
        return {};
    }
    icu::UnicodeString text;
    format->format(toUDate(date), text);
    return toQString(text);
}

}  // namespace

QString date(Date date) {
    static const auto format = skeletonFormat(time_format::dateSkeleton);
    return formatted(format, date);
}

QString time(Date date) {
    static const auto format = skeletonFormat(time_format::timeSkeleton);
    return formatted(format, date);
}

std::optional<QString> relative(Date date, Date now) {
    static const auto format = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
            time_format::locale(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!format) {
        return std::nullopt;
    }
    // Positive when `date` lies after `now`, giving "in …"; negative for the past, giving "… ago".
    const double seconds = secondsSince1970(date) - secondsSince1970(now);
    // An infinite or NaN difference has no unit to be written in.
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    // The largest unit of which at least one whole lies between the two dates.
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH},
        {7.0 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
        {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    };
    // Differences under a minute stay in whole seconds, e.g. -45 s reads "45 seconds ago". For
    // -7,500 s the first unit it reaches is an hour, and trunc(-7500/3600) = -2 gives "2 hours
    // ago".
    double value = std::trunc(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // The units run from largest to smallest, so the first one met is the largest that fits. 40
    // days (3,456,000 s) is less than a year but at least 30 days, so it reads "1 month".
    for (const Unit& candidate : units) {
        if (std::abs(seconds) >= candidate.seconds) {
            value = std::trunc(seconds / candidate.seconds);
            unit = candidate.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // formatNumeric always writes a number ("1 day ago") rather than a word such as "yesterday".
    format->formatNumeric(value, unit, text, status);
    if (U_FAILURE(status) || text.isEmpty()) {
        return std::nullopt;
    }
    return toQString(text);
}

QString duration(int64_t seconds) {
    // ICU builds a number formatter for every measure it formats, which costs the list more
    // than the rest of a new row; runs share few distinct durations.
    thread_local std::unordered_map<int64_t, QString> formatted;
    // thread_local gives each thread its own cache, so no lock is needed.
    if (const auto found = formatted.find(seconds); found != formatted.end()) {
        return found->second;
    }
    constexpr size_t mostKept = 4096;
    // Once 4,096 values are kept, the cache starts over empty. This bounds its memory at the cost
    // of rebuilding frequent values.
    if (formatted.size() >= mostKept) {
        formatted.clear();
    }
    return formatted.emplace(seconds, time_format::duration(seconds)).first->second;
}

QString dayHeader(Date day, Date now, const Calendar& calendar) {
    static const auto words = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
            time_format::locale(), nullptr, UDAT_STYLE_LONG,
            UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    // The date is named in the zone whose days the list is grouped by, which is not always
    // the one this process started in.
    struct ZoneFormat {
        std::string zone;
        std::unique_ptr<icu::DateFormat> format;
    };
    thread_local ZoneFormat full;
    // The format is also remade when the calendar's zone differs from the one the cached format
    // was built for.
    if (const std::string zone = calendar.timeZoneIdentifier(); !full.format || full.zone != zone) {
        full.format.reset(
            icu::DateFormat::createDateInstance(icu::DateFormat::kFull, time_format::locale()));
        if (full.format) {
            full.format->adoptTimeZone(
                icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
            useProlepticGregorian(*full.format);
        }
        full.zone = zone;
    }
    // `days` is negative when `day` falls before `now`. When the calendar cannot count the days,
    // the full date is used.
    const auto days = calendar.daysBetween(now, day);
    // Only -1, 0 and 1 have words: 0 reads as today (THIS), -1 as yesterday (LAST) and 1 as
    // tomorrow (NEXT).
    if (words && days && *days >= -1 && *days <= 1) {
        const UDateDirection direction = *days == 0  ? UDAT_DIRECTION_THIS
                                         : *days < 0 ? UDAT_DIRECTION_LAST
                                                     : UDAT_DIRECTION_NEXT;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString text;
        words->format(direction, UDAT_ABSOLUTE_DAY, text, status);
        if (U_SUCCESS(status) && !text.isEmpty()) {
            return toQString(text);
        }
    }
    // Reached for any other distance, for a missing or failed word formatter, or for empty text.
    return formatted(full.format, day);
}

}  // namespace korvane::history_format
