/*
 * Formats dates and durations with ICU, in a locale and in the time zone that Calendar::current()
 * names. skeletonFormat() builds a date format from a skeleton and gives it that zone and a
 * Gregorian calendar with no cutover. withSkeleton() keeps up to 16 of these formats on each
 * thread, and date(), time() and dateTime() reuse them through it. duration() splits seconds into
 * hour, minute and second measures.
 */
#include "Korvane/support/TimeFormat.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"

namespace korvane::time_format {
namespace {

QString toQString(const icu::UnicodeString& text) {
    // Both ICU and Qt hold UTF-16 code units, so the buffer is copied as it is, with its length
    // counted in units.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::unique_ptr<icu::DateFormat> skeletonFormat(const char* skeleton, const icu::Locale& locale,
                                                const std::string& zone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(skeleton), locale, status));
    // withSkeleton() caches this null as well, so a skeleton that ICU rejects is not tried again
    // for the same key.
    if (U_FAILURE(status) || !format) {
        return nullptr;
    }
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    // The Gregorian calendar also before 1582, as every other date of the product is counted.
    std::unique_ptr<icu::Calendar> calendar(format->getCalendar()->clone());
    if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(calendar.get())) {
        // Moving the cutover to the far past counts every date as Gregorian. When this fails, or
        // the locale's calendar is not a GregorianCalendar, the format keeps its own calendar and
        // the clone is freed.
        gregorian->setGregorianChange(-1e300, status);
        if (U_SUCCESS(status)) {
            format->adoptCalendar(calendar.release());
        }
    }
    return format;
}

}  // namespace

QString withSkeleton(Date date, const char* skeleton, const icu::Locale& locale) {
    // Making a format from a skeleton costs far more than formatting with it; a list of runs
    // or a chart's labels format many dates in one locale and zone.
    struct Kept {
        std::string key;
        std::unique_ptr<icu::DateFormat> format;
    };
    thread_local std::vector<Kept> kept;
    const std::string zone = Calendar::current().timeZoneIdentifier();
    // The zone is part of the key because each format has its zone fixed when it is made, so a
    // zone change leads to a new entry rather than a stale one.
    const std::string key = std::string(skeleton) + '|' + locale.getName() + '|' + zone;
    auto found = std::find_if(kept.begin(), kept.end(),
                              [&key](const Kept& entry) { return entry.key == key; });
    if (found == kept.end()) {
        constexpr size_t mostKept = 16;
        if (kept.size() >= mostKept) {
            // At 16 entries the whole cache is dropped instead of evicting one entry; later
            // formats are then built again as they are needed.
            kept.clear();
        }
        kept.push_back({key, skeletonFormat(skeleton, locale, zone)});
        // push_back may move the vector's storage, so the iterator is taken anew from the end.
        found = kept.end() - 1;
    }
    if (!found->format) {
        return {};
    }
    icu::UnicodeString text;
    // ICU takes the moment as milliseconds since 1970, held in a double.
    found->format->format(secondsSince1970(date) * 1000.0, text);
    return toQString(text);
}

std::optional<icu::Locale> localeFromPosixName(const std::string& name) {
    // language[_territory][.codeset][@modifier]
    const std::string base = name.substr(0, name.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") {
        return std::nullopt;
    }
    icu::Locale locale(base.c_str());
    if (locale.isBogus()) {
        return std::nullopt;
    }
    return locale;
}

icu::Locale locale() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            // The first one set decides, as for the C library; "C" means ICU's default.
            return localeFromPosixName(value).value_or(icu::Locale::getDefault());
        }
    }
    return icu::Locale::getDefault();
}

QString date(Date date, const icu::Locale& locale) {
    return withSkeleton(date, dateSkeleton, locale);
}

QString time(Date date, const icu::Locale& locale) {
    return withSkeleton(date, timeSkeleton, locale);
}

QString dateTime(Date date, const icu::Locale& locale) {
    return withSkeleton(date, "yMMMdjmmss", locale);
}

QString duration(int64_t seconds, const icu::Locale& locale) {
    const bool negative = seconds < 0;
    // The magnitude as unsigned, so that the smallest 64-bit value has one too.
    const uint64_t magnitude =
        negative ? uint64_t{0} - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
    // Hours are not wrapped: 90000 seconds give 25, 0 and 0, so only an hour measure of 25 is
    // formatted.
    const uint64_t values[] = {magnitude / 3600, magnitude / 60 % 60, magnitude % 60};
    const icu::MeasureUnit units[] = {icu::MeasureUnit::getHour(), icu::MeasureUnit::getMinute(),
                                      icu::MeasureUnit::getSecond()};
    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> measures;
    for (size_t index = 0; index < 3; ++index) {
        if (values[index] != 0) {
            measures.emplace_back(icu::Formattable(static_cast<double>(values[index])),
                                  units[index].clone(), status);
        }
    }
    // All three values were zero, so a single zero-second measure keeps the text from being empty.
    if (measures.empty()) {
        measures.emplace_back(icu::Formattable(0.0), icu::MeasureUnit::getSecond().clone(), status);
    }
    const icu::MeasureFormat format(locale, UMEASFMT_WIDTH_NARROW, status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position,
                          status);
    // Every step above shares status, so a failure in making a measure or the format also ends up
    // here; the plain count is then returned, and -90 gives "-90s".
    if (U_FAILURE(status)) {
        return QString::number(seconds) + QStringLiteral("s");
    }
    return (negative ? QStringLiteral("-") : QString()) + toQString(text);
}

}  // namespace korvane::time_format
