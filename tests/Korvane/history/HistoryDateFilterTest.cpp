/*
 * Checks HistoryDateFilter's intervals and titles against real time zones, through a Calendar per
 * zone. The local helper adds a clock time as seconds to the calendar's first instant of the day.
 * The dayStart helper asks the calendar for a day's first instant, optionally a number of days
 * later. Each expected end is the next day's first instant minus one second. The cases cover
 * summer-time changes in Berlin and São Paulo's skipped midnight, custom ranges given in either
 * order, equality of filters, and English titles.
 */
#include "Korvane/history/HistoryDateFilter.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cstdio>
#include <ctime>

using namespace korvane;

namespace {

// `text` ("2024-03-31 12:00:00") as local time in `zone`.
Date local(const char* text, const Calendar& calendar) {
    // strptime counts tm_year from 1900 and tm_mon from 0, hence the +1900 and +1 below. Its
    // result is unchecked, so text must match the format exactly.
    std::tm parts{};
    ::strptime(text, "%Y-%m-%d %H:%M:%S", &parts);
    const Date day =
        *calendar.dateFromComponents(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    // The clock time is elapsed seconds from the day's first instant. On the São Paulo day that
    // began at 01:00, 10:00:00 therefore lands at 11:00 on the wall clock.
    return day +
           std::chrono::duration<double>(parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec);
}

// The first instant of local day `text` ("2024-03-31") plus `days` days.
Date dayStart(const char* text, const Calendar& calendar, int days = 0) {
    int year = 0, month = 0, day = 0;
    // day + days is passed on unchanged, so 2024-03-31 with 1 asks the calendar for March 32. The
    // optional result is dereferenced without a check.
    std::sscanf(text, "%d-%d-%d", &year, &month, &day);
    return *calendar.dateFromComponents(year, month, day + days);
}

}  // namespace

TEST(HistoryDateFilter, IntervalsStartAtLocalMidnightAcrossTimeChanges) {
    struct Case {
        const char* zone;
        const char* now;  // local time, counted from the start of its day
        HistoryDateFilter filter;
        const char* firstDay;
        const char* lastDay;  // empty: no end; else the end is that day's last second
    };
    // last7Days is today plus the six days before: from 2024-03-31 it starts on 03-25, and from
    // 11-01 on 10-26. last30Days goes back 29 days: from 2024-10-27 it starts on 09-28.
    const Case cases[] = {
        // Summer time begins in Berlin on 2024-03-31 and ends on 2024-10-27.
        {"Europe/Berlin", "2024-03-31 12:00:00", HistoryDateFilter::today(), "2024-03-31", ""},
        {"Europe/Berlin", "2024-03-31 12:00:00", HistoryDateFilter::last7Days(), "2024-03-25", ""},
        {"Europe/Berlin", "2024-04-01 00:30:00", HistoryDateFilter::yesterday(), "2024-03-31",
         "2024-03-31"},
        {"Europe/Berlin", "2024-10-27 22:00:00", HistoryDateFilter::last30Days(), "2024-09-28", ""},
        {"Europe/Berlin", "2024-10-28 08:00:00", HistoryDateFilter::yesterday(), "2024-10-27",
         "2024-10-27"},
        {"Europe/Berlin", "2024-11-01 08:00:00", HistoryDateFilter::last7Days(), "2024-10-26", ""},
        // In São Paulo the clocks skipped midnight on 2018-11-04: that day began at 01:00.
        {"America/Sao_Paulo", "2018-11-04 15:00:00", HistoryDateFilter::today(), "2018-11-04", ""},
        {"America/Sao_Paulo", "2018-11-05 09:00:00", HistoryDateFilter::yesterday(), "2018-11-04",
         "2018-11-04"},
        {"America/Sao_Paulo", "2018-11-10 09:00:00", HistoryDateFilter::last7Days(), "2018-11-04",
         ""},
        // Seen from that day itself, the earlier days still begin at their midnight.
        {"America/Sao_Paulo", "2018-11-04 15:00:00", HistoryDateFilter::yesterday(), "2018-11-03",
         "2018-11-03"},
        {"America/Sao_Paulo", "2018-11-04 15:00:00", HistoryDateFilter::last7Days(), "2018-10-29",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        const Calendar calendar = Calendar::gregorian(c.zone);
        const auto interval = c.filter.dateInterval(local(c.now, calendar), calendar);
        EXPECT_EQ(interval.start, dayStart(c.firstDay, calendar));
        // An empty lastDay means the interval must have no end.
        if (*c.lastDay == '\0') {
            EXPECT_FALSE(interval.end);
        } else {
            // Subtracting one second from the next day's first instant stays correct even when
            // that day starts later than midnight.
            EXPECT_EQ(interval.end, dayStart(c.lastDay, calendar, 1) - std::chrono::seconds(1));
        }
    }
    // The skipped midnight: the day's first instant is 01:00 local, 03:00 UTC.
    EXPECT_EQ(dayStart("2018-11-04", Calendar::gregorian("America/Sao_Paulo")),
              dateFromSecondsSince1970(1'541'300'400));
    // A range that ends on that day ends at the next midnight.
    const Calendar saoPaulo = Calendar::gregorian("America/Sao_Paulo");
    // Both bounds fall on the skipped day. The range still spans that whole day, ending one second
    // before 2018-11-05 begins.
    const Date skippedDay = local("2018-11-04 10:00:00", saoPaulo);
    EXPECT_EQ(
        HistoryDateFilter::days(skippedDay, skippedDay)
            .dateInterval(local("2018-11-10 09:00:00", saoPaulo), saoPaulo),
        (HistoryDateFilter::Interval{dayStart("2018-11-04", saoPaulo),
                                     dayStart("2018-11-05", saoPaulo) - std::chrono::seconds(1)}));
}

TEST(HistoryDateFilter, CustomRangesCoverWholeDaysInEitherOrder) {
    const Calendar utc = Calendar::gregorian("UTC");
    const Date now = local("2024-06-10 12:00:00", utc);
    const Date morning = local("2024-06-03 09:15:00", utc);
    const Date evening = local("2024-06-03 21:40:00", utc);
    const Date later = local("2024-06-05 06:00:00", utc);
    const HistoryDateFilter::Interval sameDay{local("2024-06-03 00:00:00", utc),
                                              local("2024-06-03 23:59:59", utc)};
    // Two times on one day, or the same instant twice, both give that whole day from 00:00:00 to
    // 23:59:59.
    EXPECT_EQ(HistoryDateFilter::days(morning, evening).dateInterval(now, utc), sameDay);
    EXPECT_EQ(HistoryDateFilter::days(evening, evening).dateInterval(now, utc), sameDay);
    const auto forward = HistoryDateFilter::days(morning, later).dateInterval(now, utc);
    // Bounds given in reverse give the same interval as the forward ones.
    EXPECT_EQ(HistoryDateFilter::days(later, evening).dateInterval(now, utc), forward);
    EXPECT_EQ(forward.end, local("2024-06-05 23:59:59", utc));

    // Yesterday's bound: its last second is in, today's first second is out (whole seconds).
    const auto yesterday = HistoryDateFilter::yesterday().dateInterval(now, utc);
    // The end falls in the last second: not before 23:59:59 and before the next midnight.
    EXPECT_LE(local("2024-06-09 23:59:59", utc), *yesterday.end);
    EXPECT_GT(local("2024-06-10 00:00:00", utc), *yesterday.end);

    // Equal only with exactly the same instants.
    EXPECT_NE(HistoryDateFilter::days(morning, later), HistoryDateFilter::days(evening, later));
    // Equality compares the stored instants, not the days they fall on: morning and evening on one
    // day differ above.
    EXPECT_EQ(HistoryDateFilter::days(morning, later), HistoryDateFilter::days(morning, later));
}

TEST(HistoryDateFilter, Titles) {
    // Titles follow the default locale, so it is pinned to en_US before anything is formatted.
    QLocale::setDefault(QLocale("en_US"));
    const Calendar utc = Calendar::gregorian("UTC");
    const Date now = local("2024-06-10 12:00:00", utc);
    const struct {
        HistoryDateFilter filter;
        const char* title;
    } cases[] = {
        {HistoryDateFilter::today(), "Today"},
        {HistoryDateFilter::yesterday(), "Yesterday"},
        {HistoryDateFilter::last7Days(), "Last 7 Days"},
        {HistoryDateFilter::last30Days(), "Last 30 Days"},
        {HistoryDateFilter::days(local("2024-03-05 18:00:00", utc),
                                 local("2024-03-05 07:00:00", utc)),
         "Mar 5, 2024"},
        {HistoryDateFilter::days(local("2023-12-28 10:00:00", utc),
                                 local("2024-01-03 10:00:00", utc)),
         "Dec 28, 2023\u2009–\u2009Jan 3, 2024"},
    };
    // A one-day range shows a single date even with its times reversed. A range spanning two years
    // shows both dates, joined by an en dash set between thin spaces.
    for (const auto& c : cases) {
        EXPECT_EQ(c.filter.title(now, utc).toStdString(), c.title);
    }
    EXPECT_EQ(HistoryDateFilter::presets().size(), 4u);
}
