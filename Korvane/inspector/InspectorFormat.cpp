#include "Korvane/inspector/InspectorFormat.h"

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Korvane/history/HistoryFormatters.h"
#include "Korvane/insights/InsightsFormat.h"

namespace korvane::inspector_format {

namespace {

QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

QString startTime(Date date) {
    return insights_format::dateWithSkeleton(date, "yMMMdjms");
}

QString recentRunTime(Date date) {
    return insights_format::dateWithSkeleton(date, "yMMMdjm");
}

QString day(Date date) {
    return insights_format::dateWithSkeleton(date, "yMMMd");
}

QString relativeAge(Date date, Date now) {
    // The same words as the history list's rows.
    return history_format::relative(date, now).value_or(QString());
}

QString duration(int64_t seconds) {
    const bool negative = seconds < 0;
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
    const uint64_t hours = magnitude / 3600;
    const uint64_t minutes = magnitude % 3600 / 60;
    const uint64_t rest = magnitude % 60;
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(icu::Locale::getDefault(), UMEASFMT_WIDTH_SHORT, status);
    std::vector<icu::Measure> parts;
    const auto add = [&](uint64_t value, const icu::MeasureUnit& unit) {
        // Only the first unit carries the sign.
        const double shown =
            negative && parts.empty() ? -static_cast<double>(value) : static_cast<double>(value);
        parts.emplace_back(icu::Formattable(shown), unit.clone(), status);
    };
    if (hours != 0) {
        add(hours, icu::MeasureUnit::getHour());
    }
    if (minutes != 0) {
        add(minutes, icu::MeasureUnit::getMinute());
    }
    if (rest != 0 || parts.empty()) {
        add(rest, icu::MeasureUnit::getSecond());
    }
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(parts.data(), static_cast<int32_t>(parts.size()), text, position, status);
    return U_SUCCESS(status) ? toQString(text) : QString::number(seconds);
}

QString averageDuration(double seconds) {
    if (!std::isfinite(seconds)) {
        return {};
    }
    // std::round rounds halves away from zero.
    return duration(static_cast<int64_t>(std::round(seconds)));
}

QString count(int64_t value) {
    return insights_format::integer(value);
}

}  // namespace korvane::inspector_format
