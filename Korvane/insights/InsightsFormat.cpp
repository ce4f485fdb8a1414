/*
 * Turns counts, fractions, dates, times, weekday names and durations into display text for the
 * statistics dashboard. Counts use QLocale and percentages use the default ICU locale. Intervals
 * and times use ICU formatters built on time_format::locale() and the time zone named by
 * Calendar::current(); single dates are passed on to time_format. Durations are first split here
 * into at most two whole units, and measures() then has an ICU MeasureFormat join them. Formatters
 * are built on each call, except in weekdayName, which keeps the names per thread until the locale
 * changes.
 */
#include "Korvane/insights/InsightsFormat.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtitvfmt.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>

#include <QLocale>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Korvane/support/TimeFormat.h"
#include "KorvaneKit/insights/Calendar.h"

namespace korvane::insights_format {
namespace {

QString toQString(const icu::UnicodeString& text) {
    // The QString copies the UTF-16 code units of the ICU string, so the result does not depend on
    // `text` staying alive.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU's createTimeZone returns a zone the caller owns; each caller passes it to adoptTimeZone,
// which takes ownership.
icu::TimeZone* userTimeZone() {
    const auto identifier = Calendar::current().timeZoneIdentifier();
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier));
}

UDate toUDate(Date date) {
    // UDate counts milliseconds since 1970, so 1.5 seconds becomes 1500.0.
    return secondsSince1970(date) * 1000.0;
}

// A list of (value, unit) in narrow or wide units, as the locale joins them.
QString measures(const std::vector<std::pair<double, icu::MeasureUnit>>& parts,
                 UMeasureFormatWidth width) {
    // One status is passed through the whole loop and the format call: once a step fails, the
    // later ICU calls do nothing and the function returns an empty string.
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(time_format::locale(), width, status);
    std::vector<icu::Measure> list;
    list.reserve(parts.size());
    for (const auto& [value, unit] : parts) {
        // Each Measure adopts its own clone of the unit, because the caller's units stay owned by
        // `parts`.
        list.emplace_back(icu::Formattable(value), unit.clone(), status);
    }
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(list.data(), static_cast<int32_t>(list.size()), text, position, status);
    return U_SUCCESS(status) ? toQString(text) : QString();
}

}  // namespace

QString integer(int64_t value) {
    // The sidebar, the inspector and the dashboard write a count alike: Qt's locale follows
    // LC_NUMERIC, while ICU's default follows the messages' locale and would group the same
    // count otherwise ("1,228" beside "1228").
    return QLocale().toString(static_cast<qlonglong>(value));
}

// Scaling by 10² multiplies the fraction before it is rounded to an integer: 0.426 becomes 42.6,
// which is shown as "43%".
QString percent(double fraction) {
    UErrorCode status = U_ZERO_ERROR;
    const auto text = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                          .unit(icu::NoUnit::percent())
                          .scale(icu::number::Scale::powerOfTen(2))
                          .precision(icu::number::Precision::integer())
                          .formatDouble(fraction, status)
                          .toString(status);
    return U_SUCCESS(status) ? toQString(text) : QString();
}

QString date(Date date) {
    return time_format::date(date);
}

QString dateInterval(Date from, Date to) {
    return intervalWithSkeleton(from, to, "yMMMd");
}

QString dateWithSkeleton(Date date, const char* skeleton) {
    return time_format::withSkeleton(date, skeleton);
}

QString weekdayName(int weekday, bool abbreviated) {
    // Weekdays are checked before the cache is touched, so an out-of-range call never builds the
    // symbols.
    if (weekday < 1 || weekday > 7) {
        return {};
    }
    // Building the symbols takes longer than painting a chart that labels its rows with
    // them, so the names are kept for the locale they were read in.
    struct Names {
        std::string locale;
        std::array<QString, 8> wide;
        std::array<QString, 8> abbreviated;
    };
    // The cache is thread_local, so no lock is needed. Each thread fills its own copy.
    thread_local std::optional<Names> kept;
    const icu::Locale locale = time_format::locale();
    // The cache is rebuilt only when the locale name differs from the one it was read in. If the
    // symbols fail to build, the call returns empty and the old cache stays.
    if (!kept || kept->locale != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::DateFormatSymbols symbols(locale, status);
        if (U_FAILURE(status)) {
            return {};
        }
        Names names{locale.getName(), {}, {}};
        for (const auto width :
             {icu::DateFormatSymbols::WIDE, icu::DateFormatSymbols::ABBREVIATED}) {
            int32_t count = 0;
            const icu::UnicodeString* read =
                symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, width);
            // Both arrays are filled in one pass over the two widths. Slot 0 stays empty and is
            // never returned, because `weekday` is at least 1.
            auto& into = width == icu::DateFormatSymbols::WIDE ? names.wide : names.abbreviated;
            // ICU's list is indexed by UCAL_SUNDAY (1) ... UCAL_SATURDAY (7).
            for (int32_t index = 1; index < count && index < 8; ++index) {
                into[static_cast<size_t>(index)] = toQString(read[index]);
            }
        }
        kept = std::move(names);
    }
    const auto& names = abbreviated ? kept->abbreviated : kept->wide;
    return names[static_cast<size_t>(weekday)];
}

QString intervalWithSkeleton(Date from, Date to, const char* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateIntervalFormat> format(icu::DateIntervalFormat::createInstance(
        icu::UnicodeString(skeleton), time_format::locale(), status));
    // Both the status and the pointer are checked, because a null instance gives nothing to format
    // with.
    if (U_FAILURE(status) || !format) {
        return {};
    }
    format->adoptTimeZone(userTimeZone());
    icu::DateInterval interval(toUDate(from), toUDate(to));
    icu::UnicodeString text;
    icu::FieldPosition position;
    format->format(&interval, text, position, status);
    return U_SUCCESS(status) ? toQString(text) : QString();
}

QString time(Date date) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, time_format::locale()));
    // The time formatter takes no status, so a null instance is the only failure detected here.
    if (!format) {
        return {};
    }
    format->adoptTimeZone(userTimeZone());
    icu::UnicodeString text;
    format->format(toUDate(date), text);
    return toQString(text);
}

QString durationText(double seconds) {
    // The negated comparison also catches NaN, since every comparison with NaN is false.
    if (!(seconds > 0)) {
        seconds = 0;
    }
    // The units are chosen before rounding, so 86,399.6 s stays in hours.
    const bool withDays = seconds >= 86400;
    const std::vector<std::pair<int64_t, icu::MeasureUnit>> units =
        withDays
            ? std::vector<std::pair<int64_t, icu::MeasureUnit>>{{86400, icu::MeasureUnit::getDay()},
                                                                {3600, icu::MeasureUnit::getHour()}}
            : std::vector<std::pair<int64_t, icu::MeasureUnit>>{{3600, icu::MeasureUnit::getHour()},
                                                                {60, icu::MeasureUnit::getMinute()},
                                                                {1, icu::MeasureUnit::getSecond()}};
    // The seconds are rounded only after the units are chosen: 86,399.6 s becomes 86,400, yet it
    // stays in hours as "24h".
    const auto whole = static_cast<int64_t>(std::round(seconds));
    size_t largest = 0;
    // The loop steps down from the largest unit while the total is smaller than it. 42 s moves
    // past hours and minutes to seconds, and 0 s ends on seconds as well.
    while (largest + 1 < units.size() && whole < units[largest].first) {
        ++largest;
    }
    // With days, 172,000 s gives first = 1 and rest = 85,600. That rest rounds to 24 hours, which
    // carries, so the result is "2d".
    int64_t first = whole / units[largest].first;
    std::vector<std::pair<double, icu::MeasureUnit>> parts;
    if (largest + 1 < units.size()) {
        const int64_t rest = whole - first * units[largest].first;
        const int64_t unitSeconds = units[largest + 1].first;
        // Half away from zero; a second unit that rounds up to a whole first unit carries.
        int64_t second = (rest + unitSeconds / 2) / unitSeconds;
        if (second * unitSeconds >= units[largest].first) {
            ++first;
            second = 0;
        }
        parts.emplace_back(static_cast<double>(first), units[largest].second);
        if (second != 0) {
            parts.emplace_back(static_cast<double>(second), units[largest + 1].second);
        }
    } else {
        // When the largest unit is the last one (seconds), there is no smaller unit to add, and
        // the value is already exact.
        parts.emplace_back(static_cast<double>(first), units[largest].second);
    }
    return measures(parts, UMEASFMT_WIDTH_NARROW);
}

QString daysText(int64_t days) {
    return measures({{static_cast<double>(days), icu::MeasureUnit::getDay()}}, UMEASFMT_WIDTH_WIDE);
}

}  // namespace korvane::insights_format
