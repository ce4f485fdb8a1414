#include "Korvane/history/HistoryDateFilter.h"

#include <unicode/dtintrv.h>
#include <unicode/dtitvfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <QCoreApplication>
#include <QLocale>

#include <memory>
#include <string>

namespace korvane {

namespace {

// The first instant of `day`'s local day moved by `days` calendar days; `fallback` where the
// calendar cannot compute it.
Date addingDays(const Calendar& calendar, Date day, int64_t days, Date fallback) {
    return calendar.startOfDayByAdding(days, day).value_or(fallback);
}

// "yMMMd" in `locale` and the calendar's zone: parts that both ends share are written once,
// and a range within one day shows that single date.
QString intervalText(Date start, Date end, const Calendar& calendar, const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateIntervalFormat> format(icu::DateIntervalFormat::createInstance(
        icu::UnicodeString::fromUTF8("yMMMd"), icu::Locale(locale.toStdString().c_str()), status));
    if (U_FAILURE(status) || !format) {
        return {};
    }
    format->adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneIdentifier())));
    const icu::DateInterval interval(secondsSince1970(start) * 1000.0,
                                     secondsSince1970(end) * 1000.0);
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format->format(&interval, text, position, status);
    if (U_FAILURE(status)) {
        return {};
    }
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

}  // namespace

const std::vector<HistoryDateFilter>& HistoryDateFilter::presets() {
    static const std::vector<HistoryDateFilter> all = {today(), yesterday(), last7Days(),
                                                       last30Days()};
    return all;
}

HistoryDateFilter::Interval HistoryDateFilter::dateInterval(Date now,
                                                            const Calendar& calendar) const {
    const Date dayStart = calendar.startOfDay(now);
    const std::chrono::duration<double> second(1.0);
    switch (kind_) {
        case Kind::today:
            return {dayStart, std::nullopt};
        case Kind::yesterday:
            return {addingDays(calendar, dayStart, -1, dayStart), dayStart - second};
        case Kind::last7Days:
            return {addingDays(calendar, dayStart, -6, dayStart), std::nullopt};
        case Kind::last30Days:
            return {addingDays(calendar, dayStart, -29, dayStart), std::nullopt};
        case Kind::days:
            break;
    }
    const Date earlier = through_ < from_ ? through_ : from_;
    const Date later = through_ > from_ ? through_ : from_;
    const Date lastDay = calendar.startOfDay(later);
    return {calendar.startOfDay(earlier), addingDays(calendar, lastDay, 1, lastDay) - second};
}

QString HistoryDateFilter::title(Date now, const Calendar& calendar) const {
    switch (kind_) {
        case Kind::today:
            //: Date filter of the history: the current day.
            return QCoreApplication::translate("HistoryDateFilter", "Today");
        case Kind::yesterday:
            //: Date filter of the history: the day before the current day.
            return QCoreApplication::translate("HistoryDateFilter", "Yesterday");
        case Kind::last7Days:
            //: Date filter of the history: the current day and the 6 days before it.
            return QCoreApplication::translate("HistoryDateFilter", "Last 7 Days");
        case Kind::last30Days:
            //: Date filter of the history: the current day and the 29 days before it.
            return QCoreApplication::translate("HistoryDateFilter", "Last 30 Days");
        case Kind::days:
            break;
    }
    const Interval interval = dateInterval(now, calendar);
    return intervalText(interval.start, interval.end.value_or(interval.start), calendar,
                        QLocale().name());
}

}  // namespace korvane
