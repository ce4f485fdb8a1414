/*
 * Checks InsightsPeriod in four areas: parsing and printing its raw values, its titles and bucket
 * units, and the intervals it computes. Each zone in insightsTimeZones is made the process zone
 * for a scope by ScopedTimeZone. Expected bounds are built with localTime in that zone, so they
 * hold in every zone. The interval cases cover rolling periods around clock changes, whole
 * calendar years (including years the calendar cannot represent), periods reaching past today and
 * days whose midnight was skipped.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/InsightsPeriod.h"

using namespace korvane;
using namespace korvane::testing;

// Parsing is exact and case-sensitive. "year:" takes an optional sign and digits up to the int64
// maximum, and one more overflows to no period. Spaces, an empty number or a sign alone are
// rejected, and a leading "+" is dropped from the printed raw value.
TEST(InsightsPeriod, RawValuesParseExactly) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"last30Days", "last30Days"},
        {"last90Days", "last90Days"},
        {"lastYear", "lastYear"},
        {"allTime", "allTime"},
        {"year:2024", "year:2024"},
        {"year:+2024", "year:2024"},
        {"year:-3", "year:-3"},
        {"year:9223372036854775807", "year:9223372036854775807"},
        {"year:9223372036854775808", std::nullopt},
        {"year:", std::nullopt},
        {"year:abc", std::nullopt},
        {"year:20x4", std::nullopt},
        {"year: 2024", std::nullopt},
        {"year:2024 ", std::nullopt},
        {"year:+", std::nullopt},
        {"year:+-5", std::nullopt},
        {"Year:2024", std::nullopt},
        {"last30days", std::nullopt},
        {"LastYear", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, raw] : cases) {
        const auto period = InsightsPeriod::fromRawValue(text);
        ASSERT_EQ(period.has_value(), raw.has_value()) << text;
        if (period) {
            EXPECT_EQ(period->rawValue(), *raw) << text;
            EXPECT_EQ(period->id(), *raw) << text;
            // Printing and parsing again must give back an equal period.
            EXPECT_EQ(InsightsPeriod::fromRawValue(period->rawValue()), period) << text;
        }
    }
    EXPECT_EQ(InsightsPeriod::fromRawValue("year:2024")->yearNumber(), 2024);
    EXPECT_EQ(InsightsPeriod::fromRawValue("year:+2024"), InsightsPeriod::year(2024));
    // Rolling periods carry no year number.
    EXPECT_FALSE(InsightsPeriod::lastYear.yearNumber());
}

// Expected titles, bucket units and whether the calendar shows. The year-long rolling period is
// titled by days ("Last 365 Days"), and a negative year is titled by its number as it stands.
TEST(InsightsPeriod, TitlesUnitsAndEquality) {
    using C = CalendarComponent;
    const struct {
        InsightsPeriod period;
        std::string title;
        CalendarComponent bucket;
        CalendarComponent trendBucket;
        bool showsCalendar;
    } cases[] = {
        {InsightsPeriod::last30Days, "Last 30 Days", C::day, C::day, false},
        {InsightsPeriod::last90Days, "Last 90 Days", C::day, C::weekOfYear, true},
        {InsightsPeriod::lastYear, "Last 365 Days", C::weekOfYear, C::month, true},
        {InsightsPeriod::allTime, "All Time", C::month, C::month, false},
        {InsightsPeriod::year(2024), "2024", C::weekOfYear, C::month, true},
        {InsightsPeriod::year(-44), "-44", C::weekOfYear, C::month, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.period.title(), c.title) << c.period.rawValue();
        EXPECT_EQ(c.period.bucket(), c.bucket) << c.period.rawValue();
        EXPECT_EQ(c.period.trendBucket(), c.trendBucket) << c.period.rawValue();
        EXPECT_EQ(c.period.showsCalendar(), c.showsCalendar) << c.period.rawValue();
    }
    // recent() holds just the three rolling periods, shortest first.
    EXPECT_EQ(InsightsPeriod::recent(),
              (std::vector{InsightsPeriod::last30Days, InsightsPeriod::last90Days,
                           InsightsPeriod::lastYear}));
    // year(2024) is inserted twice, once via "+2024", so equality and hashing must agree for a set
    // of four inserts to keep 3.
    const std::unordered_set<InsightsPeriod> keys = {
        InsightsPeriod::year(2024), *InsightsPeriod::fromRawValue("year:+2024"),
        InsightsPeriod::allTime, InsightsPeriod::year(2023)};
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_NE(InsightsPeriod::year(2024), InsightsPeriod::year(2023));
    EXPECT_NE(InsightsPeriod::lastYear, InsightsPeriod::year(2024));
}

// 23:59 on 31 March 2024: Berlin switched to summer time that morning, New York three weeks
// earlier, and Lord Howe switches back (by half an hour) a week later; the year-long period
// reaches across every change of the last year.
TEST(InsightsPeriod, RollingPeriodsStartAtLocalMidnightInEveryZone) {
    for (const auto& zone : insightsTimeZones) {
        ScopedTimeZone timeZone(zone);
        // The process zone's calendar and one built for the same zone by name must give the same
        // results.
        for (const auto& calendar : {Calendar::current(), Calendar::gregorian(zone)}) {
            EXPECT_EQ(calendar.timeZoneIdentifier(), zone);
            const Date now = localTime(2024, 3, 31, 23, 59);
            // The day of `now` counts as the first of the period, so 30 days end-inclusive start
            // 29 days back: 31 March minus 29 days is 2 March. Every end is the next local
            // midnight.
            const std::pair<InsightsPeriod, Date> cases[] = {
                {InsightsPeriod::last30Days, localTime(2024, 3, 2)},
                {InsightsPeriod::last90Days, localTime(2024, 1, 2)},
                {InsightsPeriod::lastYear, localTime(2023, 4, 2)},
            };
            for (const auto& [period, start] : cases) {
                EXPECT_EQ(period.interval(now, calendar),
                          (InsightsPeriod::Interval{start, localTime(2024, 4, 1)}))
                    << zone << " " << period.rawValue();
            }
            // All time has neither start nor end.
            EXPECT_EQ(InsightsPeriod::allTime.interval(now, calendar), InsightsPeriod::Interval{});

            // Just after midnight on a day that is 23 or 25 hours (or 23.5) long, and on the
            // day after it.
            for (const auto& [day, month, expectedDay, expectedMonth] : {std::tuple{31, 3, 2, 3},
                                                                         {1, 4, 3, 3},
                                                                         {7, 4, 9, 3},
                                                                         {3, 11, 5, 10},
                                                                         {10, 3, 10, 2},
                                                                         {27, 10, 28, 9}}) {
                for (const int hour : {0, 12}) {
                    const auto interval = InsightsPeriod::last30Days.interval(
                        localTime(2024, month, day, hour, 1), calendar);
                    EXPECT_EQ(interval.start, localTime(2024, expectedMonth, expectedDay))
                        << zone << " " << day << "." << month << " " << hour;
                }
            }
        }
    }
}

// A past year viewed from a much later date still spans its whole local calendar year.
TEST(InsightsPeriod, YearSpansItsLocalCalendarYear) {
    for (const auto& zone : insightsTimeZones) {
        ScopedTimeZone timeZone(zone);
        const auto interval =
            InsightsPeriod::year(2024).interval(localTime(2030, 6, 1), Calendar::current());
        EXPECT_EQ(interval,
                  (InsightsPeriod::Interval{localTime(2024, 1, 1), localTime(2025, 1, 1)}))
            << zone;
    }
    // The same span is also checked as Unix seconds under an explicit UTC calendar.
    const auto utc =
        InsightsPeriod::year(2024).interval(utcSeconds(1900000000), Calendar::gregorian("UTC"));
    EXPECT_EQ(unixSeconds(*utc.start), 1704067200);
    EXPECT_EQ(unixSeconds(*utc.end), 1735689600);

    // Years beyond what the calendar can represent have no bounds rather than wrong ones.
    for (const int64_t year : {std::numeric_limits<int64_t>::max(),
                               std::numeric_limits<int64_t>::min(), int64_t{3'000'000'000},
                               int64_t{2'147'483'647}, int64_t{200'000'000}, int64_t{-5'000'000}}) {
        EXPECT_EQ(InsightsPeriod::year(year).interval(utcSeconds(0), Calendar::gregorian("UTC")),
                  InsightsPeriod::Interval{})
            << year;
    }
}

// A run dated after today (a clock set ahead) is in no period but all time: the activity and
// the calendar end today, and every other card counts the same runs as they do.
TEST(InsightsPeriod, NoPeriodButAllTimeReachesPastToday) {
    // `tomorrow` is `now` plus 43200 s, the next UTC midnight.
    const Calendar calendar = Calendar::gregorian("UTC");
    const Date now = utcSeconds(1781611200);  // 2026-06-16 12:00
    const Date tomorrow = utcSeconds(1781654400);
    for (const auto& period : {InsightsPeriod::last30Days, InsightsPeriod::last90Days,
                               InsightsPeriod::lastYear, InsightsPeriod::year(2026)}) {
        // The current year is cut off at tomorrow's midnight like the rolling periods, not at the
        // end of the year.
        EXPECT_EQ(period.interval(now, calendar).end, tomorrow) << period.rawValue();
    }
    // A year wholly in the future still has a start, but its end equals that start, so it is
    // empty.
    const auto ahead = InsightsPeriod::year(2100).interval(now, calendar);
    ASSERT_TRUE(ahead.start.has_value());
    EXPECT_EQ(ahead.end, ahead.start);
    // A past year keeps its own end.
    EXPECT_EQ(InsightsPeriod::year(2025).interval(now, calendar).end, utcSeconds(1767225600));
    EXPECT_EQ(InsightsPeriod::allTime.interval(now, calendar), InsightsPeriod::Interval{});
}

// Where the clocks go forward at midnight, that day begins at 01:00; the rolling periods seen
// from it still begin at the very first instant of their first day.
TEST(InsightsPeriod, RollingPeriodsFromADayWhoseMidnightWasSkipped) {
    // Each row is a zone and a 2024 date on which that zone's clocks went forward at midnight.
    const struct {
        const char* zone;
        int month;
        int day;
    } skippedMidnights[] = {
        {"America/Santiago", 9, 8},
        {"America/Havana", 3, 10},
        {"Asia/Beirut", 3, 31},
    };
    for (const auto& skipped : skippedMidnights) {
        ScopedTimeZone timeZone(skipped.zone);
        const Calendar calendar = Calendar::gregorian(skipped.zone);
        const Date now = localTime(2024, skipped.month, skipped.day, 12);
        // The test only means something if that day starts at 01:00 in the zone, so it stops there
        // otherwise.
        ASSERT_EQ(unixSeconds(calendar.startOfDay(now)),
                  unixSeconds(localTime(2024, skipped.month, skipped.day, 1)))
            << skipped.zone;
        // The starts are 29, 89 and 364 days before the skipped day. `skipped.day - days` falls
        // below 1 in every case (8 − 29 = −21) and is passed to localTime as it stands. The
        // expected start is 00:00, not 01:00.
        for (const auto& [period, days] : {std::pair{InsightsPeriod::last30Days, 29},
                                           {InsightsPeriod::last90Days, 89},
                                           {InsightsPeriod::lastYear, 364}}) {
            EXPECT_EQ(period.interval(now, calendar).start,
                      localTime(2024, skipped.month, skipped.day - days))
                << skipped.zone << " " << period.rawValue();
        }
    }
}
