/*
 * Checks two Calendar operations against time-zone edge cases: counting local calendar days
 * between two instants, and stepping a number of days before landing on a day's first instant.
 * Each test walks a table of cases and prints the inputs as Unix seconds when one fails. The zones
 * include a skipped midnight, a repeated hour and a half-hour shift. Each test ends by checking
 * that an input too large to represent gives an empty result, not a number.
 */
#include <gtest/gtest.h>

#include <limits>

#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/Calendar.h"

using namespace korvane;
using namespace korvane::testing;

// Santiago skipped midnight on 2024-09-08 (that day began at 01:00) and repeated 23:00 on
// 2024-04-06; Lord Howe moved by half an hour on 2024-04-07.
TEST(Calendar, DaysBetweenCountsLocalDaysWhateverTheirLengthOrStart) {
    const struct {
        const char* zone;
        Date from;
        Date to;
        int64_t days;
    } cases[] = {
        {"UTC", utcSeconds(86399), utcSeconds(86400), 1},
        {"UTC", utcSeconds(86400), utcSeconds(86399), -1},
        {"UTC", utcSeconds(0), utcSeconds(86399), 0},
        {"UTC", utcSeconds(951782400), utcSeconds(951868800), 1},  // 2000-02-29 to March 1
        {"America/Santiago", utcSeconds(1725768000), utcSeconds(1725850800), 1},  // 01:00 to 00:00
        {"America/Santiago", utcSeconds(1725768000), utcSeconds(1725767999), -1},
        {"America/Santiago", utcSeconds(1725850800), utcSeconds(1725768000), -1},
        {"America/Santiago", utcSeconds(1712455200), utcSeconds(1712462399), 0},  // 23:00 twice
        {"Australia/Lord_Howe", utcSeconds(1712408400), utcSeconds(1712583000), 2},
    };
    // A negative count means the second instant lies on an earlier local day, even when the two
    // are only one second apart.
    for (const auto& c : cases) {
        // The failure message prints each instant as Unix seconds, or 0 when unixSeconds cannot
        // give one.
        EXPECT_EQ(Calendar::gregorian(c.zone).daysBetween(c.from, c.to), c.days)
            << c.zone << " " << unixSeconds(c.from).value_or(0) << " "
            << unixSeconds(c.to).value_or(0);
    }
    // A date built from the largest double is out of range, so daysBetween must give no answer at
    // all rather than a wrapped or clamped count.
    EXPECT_FALSE(Calendar::gregorian("UTC").daysBetween(
        utcSeconds(0), dateFromSecondsSince1970(std::numeric_limits<double>::max())));
}

// startOfDayByAdding moves by whole local days and then returns that day's first instant. On 8
// September in Santiago that instant is 01:00, because midnight did not exist.
TEST(Calendar, StartOfDayByAddingLandsOnEachDaysFirstInstant) {
    ScopedTimeZone timeZone("America/Santiago");
    const Calendar calendar = Calendar::current();
    // The first instant of the skipped day. Several rows below must reach it from other days: +1
    // from 23:30 on the 7th, −2 from 00:05 on the 10th, and 0 from noon on the 8th.
    const Date skippedDayStart = localTime(2024, 9, 8, 1);
    const struct {
        Date date;
        int64_t days;
        Date start;
    } cases[] = {
        {localTime(2024, 9, 8, 12), -1, localTime(2024, 9, 7)},
        {localTime(2024, 9, 8, 12), 1, localTime(2024, 9, 9)},
        {localTime(2024, 9, 8, 12), 0, skippedDayStart},
        {localTime(2024, 9, 7, 23, 30), 1, skippedDayStart},
        {localTime(2024, 9, 10, 0, 5), -2, skippedDayStart},
        {localTime(2024, 9, 8, 1), -29, localTime(2024, 8, 10)},
        {localTime(2024, 4, 6, 23, 30), 1, localTime(2024, 4, 7)},
    };
    // The −29 row starts from the skipped day's 01:00 and must still land on an ordinary midnight.
    // The last row must reach 7 April's midnight from 23:30 on a day whose 23:00 hour repeated.
    for (const auto& c : cases) {
        EXPECT_EQ(calendar.startOfDayByAdding(c.days, c.date), c.start)
            << unixSeconds(c.date).value_or(0) << " " << c.days;
    }
    // Adding the largest int64_t number of days cannot be done, so the result must be empty.
    EXPECT_FALSE(calendar.startOfDayByAdding(std::numeric_limits<int64_t>::max(), skippedDayStart));
}
