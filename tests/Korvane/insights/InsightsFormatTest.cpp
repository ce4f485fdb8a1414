/*
 * Checks the text formatting used by the statistics: durations in at most two units, grouped
 * integers, percentages, day counts, times and dates under the default locale. It also checks
 * durations under a German LC_TIME, which changes the unit words and separators but not which
 * units are chosen.
 */
#include "Korvane/insights/InsightsFormat.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cmath>

#include "support/TemporaryDirectory.h"

using namespace korvane;

TEST(InsightsFormat, Durations) {
    // The cases sit at the edges of each unit. 59.5 seconds reads 1m and 3599.6 reads 1h, while
    // 86399.6 reads 24h rather than a day. A second unit that comes to zero is dropped, so 7199
    // reads 2h. Negative and NaN input read 0s.
    const std::pair<double, const char*> cases[] = {
        {0.4, "0s"},      {42, "42s"},           {59.5, "1m"}, {1000, "16m 40s"},
        {3599.6, "1h"},   {5399, "1h 30m"},      {7199, "2h"}, {86399.6, "24h"},
        {90000, "1d 1h"}, {86400 * 3 - 1, "3d"}, {-5, "0s"},   {NAN, "0s"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(insights_format::durationText(seconds), QString(text)) << seconds;
    }
}

TEST(InsightsFormat, DurationsInGerman) {
    // Durations follow the locale of times.
    const korvane::testing::ScopedEnvironment time("LC_TIME", "de_DE.UTF-8");
    // The units come from German's own narrow patterns; the choice and rounding of the units
    // are the same as in every language.
    const std::pair<double, const char*> cases[] = {
        {42, "42 Sek."},           {1000, "16 Min., 40 Sek."}, {3599.6, "1 Std."},
        {5399, "1 Std., 30 Min."}, {86399.6, "24 Std."},       {90000, "1 T, 1 Std."},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(insights_format::durationText(seconds), QString::fromUtf8(text)) << seconds;
    }
}

TEST(InsightsFormat, NumbersDaysAndTimes) {
    // These expectations follow the default locale: comma grouping, 0.426 rounded to 43%, singular
    // and plural days, and a narrow no-break space before PM.
    EXPECT_EQ(insights_format::integer(1234567), "1,234,567");
    EXPECT_EQ(insights_format::percent(0.426), "43%");
    EXPECT_EQ(insights_format::daysText(1), "1 day");
    EXPECT_EQ(insights_format::daysText(12), "12 days");
    EXPECT_EQ(insights_format::time(dateFromSecondsSince1970(1'718'906'400)), "6:00\u202fPM");
    EXPECT_EQ(insights_format::date(dateFromSecondsSince1970(1'718'906'400)), "Jun 20, 2024");
}
