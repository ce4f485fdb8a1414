/*
 * Checks ProgramTrends::make, which turns per-program daily counts into a row of time buckets and
 * a trend for each program over them. The first test checks, for each kind of period, the bucket
 * unit, the number of buckets and the first and last bucket. The second checks the per-bucket
 * counts, the totals and the order of programs, and where the range begins without a start.
 */
#include <gtest/gtest.h>

#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/ProgramTrends.h"

using namespace korvane;
using namespace korvane::testing;

namespace {
using C = CalendarComponent;
}

TEST(ProgramTrends, BucketsOfEachPeriod) {
    // The zone matches the calendar's, so the localTime values line up with bucket starts.
    ScopedTimeZone timeZone("Europe/Berlin");
    const Calendar calendar = Calendar::gregorian("Europe/Berlin", "en_US");
    const Date now = localTime(2024, 6, 20, 15);
    // For all time, an entry exactly sixty months before now gives 61 monthly buckets counting
    // both ends; one month more switches to six yearly buckets.
    const struct {
        std::string name;
        InsightsPeriod period;
        std::vector<ProgramTrends::Entry> entries;
        CalendarComponent unit;
        size_t buckets;
        std::optional<Date> first;
        std::optional<Date> last;
    } cases[] = {
        {"last 30 days: today included",
         InsightsPeriod::last30Days,
         {},
         C::day,
         30,
         localTime(2024, 5, 22),
         localTime(2024, 6, 20)},
        // From the week holding Saturday 23 March to the one holding Thursday 20 June.
        {"last 90 days: weeks",
         InsightsPeriod::last90Days,
         {},
         C::weekOfYear,
         14,
         localTime(2024, 3, 17),
         localTime(2024, 6, 16)},
        // The first month begins before the period does.
        {"last 365 days: months",
         InsightsPeriod::lastYear,
         {},
         C::month,
         13,
         localTime(2023, 6, 1),
         localTime(2024, 6, 1)},
        {"a past year: its twelve months",
         InsightsPeriod::year(2023),
         {},
         C::month,
         12,
         localTime(2023, 1, 1),
         localTime(2023, 12, 1)},
        {"all time: exactly 60 months stays monthly",
         InsightsPeriod::allTime,
         {{"ls", localTime(2019, 6, 20), 1}},
         C::month,
         61,
         localTime(2019, 6, 1),
         localTime(2024, 6, 1)},
        {"all time: 61 months become years",
         InsightsPeriod::allTime,
         {{"ls", localTime(2019, 5, 20), 1}},
         C::year,
         6,
         localTime(2019, 1, 1),
         localTime(2024, 1, 1)},
        {"all time: nothing", InsightsPeriod::allTime, {}, C::month, 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The period supplies the interval and the requested unit; make may still change the unit
        // for all time.
        const auto interval = c.period.interval(now, calendar);
        const auto trends = ProgramTrends::make(c.entries, interval.start, interval.end,
                                                c.period.trendBucket(), now, calendar);
        EXPECT_EQ(trends.unit, c.unit) << c.name;
        ASSERT_EQ(trends.buckets.size(), c.buckets) << c.name;
        if (c.first) {
            EXPECT_EQ(trends.buckets.front(), *c.first) << c.name;
            EXPECT_EQ(trends.buckets.back(), *c.last) << c.name;
        }
        // A program appears only when it has entries, and its trend holds one value per bucket.
        EXPECT_EQ(trends.programs.size(), c.entries.empty() ? 0u : 1u) << c.name;
        for (const auto& program : trends.programs) {
            EXPECT_EQ(program.trend.size(), trends.buckets.size()) << c.name;
        }
    }
}

TEST(ProgramTrends, CountsAndOrder) {
    const Calendar calendar = Calendar::gregorian("UTC");
    const Date now = utcSeconds(1718884800);    // 2024-06-20 12:00 UTC
    const Date start = utcSeconds(1718409600);  // 2024-06-15
    const auto day = [](int64_t d) { return utcSeconds(1718409600 + d * 86400); };
    // Totals include entries before the start, but trends count only entries inside the buckets,
    // so git totals 4 + 3 = 7 with only the 3 in its trend.
    const std::vector<ProgramTrends::Entry> entries = {
        {"make", day(0), 2},  {"git", day(1), 3},
        {"make", day(5), 1},  {"git", day(-3), 4},  // before the period: counts in the total only
        {"cargo", day(2), 7}, {"ls", day(3), 7},
    };
    // Buckets run day by day from the start to the day of now, six in all.
    const auto trends = ProgramTrends::make(entries, start, std::nullopt, C::day, now, calendar);
    EXPECT_EQ(trends.buckets.size(), 6u);
    // Programs go by total, highest first, with ties by name: cargo, git and ls all total 7 and
    // come in alphabetical order, then make with 3.
    EXPECT_EQ(trends.programs, (std::vector<ProgramTrends::Program>{
                                   {"cargo", 7, {0, 0, 7, 0, 0, 0}},
                                   {"git", 7, {0, 3, 0, 0, 0, 0}},
                                   {"ls", 7, {0, 0, 0, 7, 0, 0}},
                                   {"make", 3, {2, 0, 0, 0, 0, 1}},
                               }));
    // A program's id is its name.
    EXPECT_EQ(trends.programs[0].id(), "cargo");

    // Without a start the range begins at the earliest entry.
    const auto open =
        ProgramTrends::make(entries, std::nullopt, std::nullopt, C::day, now, calendar);
    // With no start the range begins at the day of the earliest entry, three days earlier, giving
    // nine days up to now; git's 4 now falls in the first bucket.
    EXPECT_EQ(open.buckets.front(), day(-3));
    EXPECT_EQ(open.buckets.size(), 9u);
    EXPECT_EQ(open.programs[1], (ProgramTrends::Program{"git", 7, {4, 0, 0, 0, 3, 0, 0, 0, 0}}));

    // No entries and no start: the requested unit, nothing else.
    EXPECT_EQ(ProgramTrends::make({}, std::nullopt, std::nullopt, C::month, now, calendar),
              (ProgramTrends{C::month, {}, {}}));
}
