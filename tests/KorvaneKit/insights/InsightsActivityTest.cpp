/*
 * Tests InsightsActivity::make, which turns hourly slots of outcome counts into several results.
 * These are buckets of the period's unit, the list of active days with counts, the current and
 * longest streaks, the number of days in the range, the busiest day and a 168-cell weekday-by-hour
 * heat map. Each test fixes the process zone with ScopedTimeZone before building dates with
 * localTime, so expected values are local midnights. Cases cover daylight-saving days, a skipped
 * midnight, locale-dependent week starts, runs dated after the range, ties and empty input.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/InsightsActivity.h"
#include "KorvaneKit/insights/InsightsPeriod.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

using C = CalendarComponent;

// A day given as (year, month, day) in the process's zone.
struct Day {
    // date() reads the process's zone, so it must be called while the intended ScopedTimeZone is
    // alive.
    int year, month, day;
    Date date() const { return localTime(year, month, day); }
};

// The outcome counts default to 0 and need not add up to total. OutcomesHeatMapAndBusiestDay shows
// how the difference is counted.
HourSlot slot(Day day, int64_t hour, int64_t total, int64_t succeeded = 0, int64_t failed = 0,
              int64_t interrupted = 0) {
    return {day.date(), hour, total, succeeded, failed, interrupted};
}

}  // namespace

// Runs only today, on a day that is 23 hours long in Berlin.
TEST(InsightsActivity, LastThirtyDaysWithRunsOnlyToday) {
    // Each zone runs in its own scope, so the expected local midnights are recomputed per zone. In
    // Berlin, 31 March is a 23-hour day, and its bucket must still end at the next local midnight.
    for (const auto& zone : insightsTimeZones) {
        ScopedTimeZone timeZone(zone);
        const Calendar calendar = Calendar::current();
        const Date now = localTime(2024, 3, 31, 15);
        // The last 30 days ending at 15:00 on 31 March cover 2 March through 31 March.
        const auto interval = InsightsPeriod::last30Days.interval(now, calendar);
        const auto activity = InsightsActivity::make(
            {slot({2024, 3, 31}, 10, 4, 4)}, interval.start, interval.end, C::day, now, calendar);
        ASSERT_EQ(activity.buckets.size(), 30u) << zone;
        for (int i = 0; i < 30; ++i) {
            // The ternary exists because index 29 would otherwise need a 32 March. Index 28 is 30
            // March to 31 March, and index 29 is 31 March to 1 April.
            const Date start = i < 29 ? localTime(2024, 3, 2 + i) : localTime(2024, 3, 31);
            const Date end = i < 29 ? localTime(2024, 3, 3 + i) : localTime(2024, 4, 1);
            EXPECT_EQ(activity.buckets[i].start, start) << zone << " " << i;
            EXPECT_EQ(activity.buckets[i].end, end) << zone << " " << i;
            EXPECT_EQ(activity.buckets[i].total(), i == 29 ? 4 : 0) << zone << " " << i;
        }
        EXPECT_EQ(activity.firstDay, localTime(2024, 3, 2)) << zone;
        EXPECT_EQ(activity.lastDay, localTime(2024, 3, 31)) << zone;
        EXPECT_EQ(activity.days, (std::vector<DayCount>{{localTime(2024, 3, 31), 4}})) << zone;
        EXPECT_EQ(activity.activeDays, 1) << zone;
        EXPECT_EQ(activity.daysInRange, 30) << zone;
        EXPECT_EQ(activity.longestStreak, 1) << zone;
        EXPECT_EQ(activity.currentStreak, 1) << zone;
        EXPECT_EQ(activity.busiestDay, localTime(2024, 3, 31)) << zone;
        EXPECT_EQ(activity.busiestDayCount, 4) << zone;
    }
}

TEST(InsightsActivity, Streaks) {
    ScopedTimeZone timeZone("Europe/Berlin");
    const Calendar calendar = Calendar::current();
    const struct {
        std::string name;
        std::vector<Day> days;
        Date now;
        int64_t current;
        int64_t longest;
    } cases[] = {
        {"today and the two days before",
         {{2024, 6, 18}, {2024, 6, 19}, {2024, 6, 20}},
         localTime(2024, 6, 20, 9),
         3,
         3},
        {"not yet today", {{2024, 6, 18}, {2024, 6, 19}}, localTime(2024, 6, 20, 9), 2, 2},
        {"last active two days ago", {{2024, 6, 18}}, localTime(2024, 6, 20, 9), 0, 1},
        {"gaps",
         {{2024, 6, 1}, {2024, 6, 2}, {2024, 6, 3}, {2024, 6, 5}, {2024, 6, 6}},
         localTime(2024, 6, 6, 23, 59),
         2,
         3},
        {"across the 23-hour day",
         {{2024, 3, 30}, {2024, 3, 31}, {2024, 4, 1}},
         localTime(2024, 4, 1, 0, 30),
         3,
         3},
        {"across the 25-hour day",
         {{2024, 10, 26}, {2024, 10, 27}, {2024, 10, 28}},
         localTime(2024, 10, 29, 0, 30),
         3,
         3},
        {"new year", {{2023, 12, 31}, {2024, 1, 1}}, localTime(2024, 1, 1, 12), 2, 2},
        {"nothing", {}, localTime(2024, 1, 1, 12), 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<HourSlot> slots;
        // Each listed day becomes one successful run at 23:00, so every listed day is active.
        for (const auto& day : c.days) {
            slots.push_back(slot(day, 23, 1, 1));
        }
        // With no range bounds, only the slots and now decide the days. The current streak counts
        // back from today, or from yesterday when today has no runs yet. In the "not yet today"
        // case that gives 2, and "last active two days ago" gives 0. In "gaps", 1–3 June give
        // longest 3 and 5–6 June give current 2.
        const auto activity =
            InsightsActivity::make(slots, std::nullopt, std::nullopt, C::day, c.now, calendar);
        EXPECT_EQ(activity.currentStreak, c.current) << c.name;
        EXPECT_EQ(activity.longestStreak, c.longest) << c.name;
        EXPECT_EQ(activity.activeDays, static_cast<int64_t>(c.days.size())) << c.name;
    }
}

// Daylight-saving days in each zone continue a streak and count as one day of the range.
TEST(InsightsActivity, DaylightSavingDaysInEveryZone) {
    // UTC has no change and serves as the control row. The other zones cover spring and autumn
    // changes, including Lord Howe's half-hour shift.
    const std::pair<std::string, Day> changes[] = {
        {"UTC", {2024, 3, 31}},
        {"America/New_York", {2024, 3, 10}},
        {"America/New_York", {2024, 11, 3}},
        {"Europe/Berlin", {2024, 10, 27}},
        {"Australia/Lord_Howe", {2024, 4, 7}},
        {"Australia/Lord_Howe", {2024, 10, 6}},
    };
    for (const auto& [zone, change] : changes) {
        ScopedTimeZone timeZone(zone);
        const Calendar calendar = Calendar::current();
        // Going 12 hours back from the change day's midnight, and 36 hours forward, lands inside
        // the day before and the day after, whether the change day is 23, 23.5, 24.5 or 25 hours
        // long. startOfDay then snaps each to that day's first instant.
        const Date before = calendar.startOfDay(change.date() - std::chrono::hours(12));
        const Date after = calendar.startOfDay(change.date() + std::chrono::hours(36));
        const std::vector<HourSlot> slots = {
            {before, 12, 1, 1, 0, 0}, {change.date(), 12, 1, 1, 0, 0}, {after, 12, 1, 1, 0, 0}};
        const auto activity = InsightsActivity::make(slots, std::nullopt, std::nullopt, C::day,
                                                     after + std::chrono::hours(12), calendar);
        EXPECT_EQ(activity.currentStreak, 3) << zone;
        EXPECT_EQ(activity.longestStreak, 3) << zone;
        EXPECT_EQ(activity.daysInRange, 3) << zone;
        ASSERT_EQ(activity.buckets.size(), 3u) << zone;
        EXPECT_EQ(activity.buckets[1].start, change.date()) << zone;
        // The change day's bucket must end exactly where the next day's begins, with no gap or
        // overlap from its odd length.
        EXPECT_EQ(activity.buckets[1].end, activity.buckets[2].start) << zone;
    }
}

// A range whose first day began at 01:00, because the clocks skipped its midnight, still
// counts that day and the next as two days.
TEST(InsightsActivity, RangeBeginningOnASkippedMidnight) {
    ScopedTimeZone timeZone("America/Santiago");
    const Calendar calendar = Calendar::current();
    const Date skipped = localTime(2024, 9, 8, 1);
    // Confirms the premise: 11 hours after 01:00 on 8 September, the day still starts at 01:00.
    ASSERT_EQ(calendar.startOfDay(skipped + std::chrono::hours(11)), skipped);
    const std::vector<HourSlot> slots = {{skipped, 12, 1, 1, 0, 0},
                                         {localTime(2024, 9, 9), 12, 1, 1, 0, 0}};
    // The range is checked both without a start and starting at the skipped day's 01:00. Both must
    // count 8 and 9 September as two days.
    for (const auto& start : {std::optional<Date>(), std::optional(skipped)}) {
        const auto activity = InsightsActivity::make(slots, start, std::nullopt, C::day,
                                                     localTime(2024, 9, 9, 15), calendar);
        EXPECT_EQ(activity.daysInRange, 2);
        EXPECT_EQ(activity.currentStreak, 2);
        EXPECT_EQ(activity.buckets.size(), 2u);
    }
}

TEST(InsightsActivity, BucketsOfEachPeriodKind) {
    ScopedTimeZone timeZone("America/New_York");
    const Date now = localTime(2024, 6, 20, 12);
    const struct {
        std::string name;
        InsightsPeriod period;
        std::string locale;
        std::vector<HourSlot> slots;
        size_t buckets;
        Date firstBucket;
        Date lastBucket;
        std::optional<Date> firstDay;
        std::optional<Date> lastDay;
        int64_t daysInRange;
        int64_t currentStreak;
    } cases[] = {
        {"last 90 days, daily",
         InsightsPeriod::last90Days,
         "en_US",
         {},
         90,
         localTime(2024, 3, 23),
         localTime(2024, 6, 20),
         localTime(2024, 3, 23),
         localTime(2024, 6, 20),
         90,
         0},
        // The period starts on Thursday 22 June 2023; weeks begin on Sunday in the United States.
        {"last 365 days, weekly",
         InsightsPeriod::lastYear,
         "en_US",
         {slot({2024, 6, 20}, 8, 1, 1)},
         53,
         localTime(2023, 6, 18),
         localTime(2024, 6, 16),
         localTime(2023, 6, 22),
         localTime(2024, 6, 20),
         365,
         1},
        // A past year: the streak is 0 although its last day was active. 1 January 2023 was
        // a Sunday; in Germany weeks begin on Monday.
        {"a past year, weekly from Sunday",
         InsightsPeriod::year(2023),
         "en_US",
         {slot({2023, 12, 30}, 8, 1, 1), slot({2023, 12, 31}, 8, 1, 1)},
         53,
         localTime(2023, 1, 1),
         localTime(2023, 12, 31),
         localTime(2023, 1, 1),
         localTime(2023, 12, 31),
         365,
         0},
        {"a past year, weekly from Monday",
         InsightsPeriod::year(2023),
         "de_DE",
         {},
         53,
         localTime(2022, 12, 26),
         localTime(2023, 12, 25),
         localTime(2023, 1, 1),
         localTime(2023, 12, 31),
         365,
         0},
        {"all time, monthly from the first run",
         InsightsPeriod::allTime,
         "en_US",
         {slot({2024, 1, 15}, 8, 1, 1), slot({2024, 3, 10}, 8, 2, 1, 1)},
         6,
         localTime(2024, 1, 1),
         localTime(2024, 6, 1),
         localTime(2024, 1, 15),
         localTime(2024, 6, 20),
         158,
         0},
        {"all time without runs",
         InsightsPeriod::allTime,
         "en_US",
         {},
         0,
         Date(),
         Date(),
         std::nullopt,
         std::nullopt,
         0,
         0},
    };
    for (const auto& c : cases) {
        // The locale decides which weekday starts a week, so the weekly buckets' first start
        // differs between en_US and de_DE.
        const Calendar calendar = Calendar::gregorian("America/New_York", c.locale);
        const auto interval = c.period.interval(now, calendar);
        // The bucket unit comes from the period itself: daily, weekly or monthly in these rows.
        const auto activity = InsightsActivity::make(c.slots, interval.start, interval.end,
                                                     c.period.bucket(), now, calendar);
        EXPECT_EQ(activity.unit, c.period.bucket()) << c.name;
        ASSERT_EQ(activity.buckets.size(), c.buckets) << c.name;
        if (!activity.buckets.empty()) {
            EXPECT_EQ(activity.buckets.front().start, c.firstBucket) << c.name;
            EXPECT_EQ(activity.buckets.back().start, c.lastBucket) << c.name;
        }
        // Consecutive buckets must share an edge, leaving no time uncovered or counted twice.
        for (size_t i = 1; i < activity.buckets.size(); ++i) {
            EXPECT_EQ(activity.buckets[i - 1].end, activity.buckets[i].start) << c.name << i;
        }
        EXPECT_EQ(activity.firstDay, c.firstDay) << c.name;
        EXPECT_EQ(activity.lastDay, c.lastDay) << c.name;
        EXPECT_EQ(activity.daysInRange, c.daysInRange) << c.name;
        EXPECT_EQ(activity.currentStreak, c.currentStreak) << c.name;
        // Every slot here lies inside its range with an hour below 24 and has only successes. So
        // the bucket totals must add up to the slot totals, with no run lost or counted twice.
        int64_t total = 0;
        for (const auto& bucket : activity.buckets) {
            total += bucket.total();
        }
        int64_t slotTotal = 0;
        for (const auto& s : c.slots) {
            slotTotal += s.total;
        }
        EXPECT_EQ(total, slotTotal) << c.name;
    }
}

TEST(InsightsActivity, OutcomesHeatMapAndBusiestDay) {
    ScopedTimeZone timeZone("UTC");
    const Calendar calendar = Calendar::current();
    // 2 June 2024 was a Sunday (weekday 1), 3 June a Monday (weekday 2).
    const std::vector<HourSlot> slots = {
        slot({2024, 6, 2}, 9, 5, 2, 1, 0),   // 2 without an exit code
        slot({2024, 6, 2}, 10, 3, 2, 2, 2),  // more outcomes than runs: none unknown
        slot({2024, 6, 3}, 9, 8, 8),
        slot({2024, 6, 4}, 24, 8, 8),  // a day and a streak, but no bucket or heat cell
    };
    // Monthly buckets with no bounds give a single bucket for June.
    const auto activity = InsightsActivity::make(slots, std::nullopt, std::nullopt, C::month,
                                                 localTime(2024, 6, 4, 12), calendar);
    ASSERT_EQ(activity.buckets.size(), 1u);
    const auto& june = activity.buckets[0];
    // The fields after start and end are succeeded 12 (2+2+8), failed 3, interrupted 2 and unknown
    // 2. Unknown is total minus outcomes where that is positive (5−3), and 0 where outcomes exceed
    // the total (3 runs, 6 outcomes). The hour-24 slot adds nothing. total() sums the four counts,
    // which gives 19, not the 16 runs the slots report.
    EXPECT_EQ(june, (ActivityBucket{localTime(2024, 6, 1), localTime(2024, 7, 1), 12, 3, 2, 2}));
    EXPECT_EQ(june.total(), 19);
    EXPECT_EQ(june.count(CommandOutcome::succeeded), 12);
    EXPECT_EQ(june.count(CommandOutcome::failed), 3);
    EXPECT_EQ(june.count(CommandOutcome::interrupted), 2);
    EXPECT_EQ(june.count(CommandOutcome::unknown), 2);

    // The heat map has 7 weekdays × 24 hours, with weekday 1 for Sunday. Index is (weekday−1)·24 +
    // hour, and id() is weekday·24 + hour.
    ASSERT_EQ(activity.heatmap.size(), 168u);
    int64_t heatTotal = 0;
    for (size_t i = 0; i < activity.heatmap.size(); ++i) {
        const auto& cell = activity.heatmap[i];
        EXPECT_EQ(cell.id(), cell.weekday * 24 + cell.hour);
        EXPECT_EQ(static_cast<size_t>((cell.weekday - 1) * 24 + cell.hour), i);
        heatTotal += cell.count;
    }
    // The 16 is 5 + 3 + 8: the hour-24 slot's 8 runs fall in no cell.
    EXPECT_EQ(heatTotal, 16);
    EXPECT_EQ(activity.heatmap[9].count, 5);       // Sunday 09:00
    EXPECT_EQ(activity.heatmap[10].count, 3);      // Sunday 10:00
    EXPECT_EQ(activity.heatmap[24 + 9].count, 8);  // Monday 09:00
    // HeatCell is {weekday, hour, count}, so the peak is Monday 09:00 with 8.
    EXPECT_EQ(activity.peak(), (HeatCell{2, 9, 8}));
    // Three days of 8 runs each (the slot of hour 24 included); the earliest wins.
    EXPECT_EQ(activity.busiestDay, localTime(2024, 6, 2));
    EXPECT_EQ(activity.busiestDayCount, 8);
    EXPECT_EQ(activity.activeDays, 3);
    EXPECT_EQ(activity.currentStreak, 3);
    EXPECT_EQ(activity.days.back(), (DayCount{localTime(2024, 6, 4), 8}));
}

TEST(InsightsActivity, EmptyAndPeakTies) {
    // An empty activity still has all 168 heat-map cells, every one zero, which is why it has no
    // peak.
    const auto empty = InsightsActivity::empty(C::weekOfYear);
    EXPECT_EQ(empty.unit, C::weekOfYear);
    EXPECT_TRUE(empty.buckets.empty());
    EXPECT_EQ(empty.heatmap.size(), 168u);
    EXPECT_TRUE(empty.days.empty());
    EXPECT_FALSE(empty.firstDay || empty.lastDay || empty.busiestDay);
    EXPECT_EQ(empty.activeDays + empty.daysInRange + empty.longestStreak + empty.currentStreak +
                  empty.busiestDayCount,
              0);
    EXPECT_FALSE(empty.peak());

    InsightsActivity tied = empty;
    tied.heatmap[30].count = 4;
    tied.heatmap[5].count = 4;
    tied.heatmap[100].count = 3;
    // Cells 5 and 30 both hold 4, and the lower index wins, which is Sunday 05:00. The 3 in cell
    // 100 is never a candidate.
    EXPECT_EQ(tied.peak(), (HeatCell{1, 5, 4}));
}

// A run dated years ahead (a clock set wrong) is no day of a period that ends today; a period
// wholly in the future still has its one day.
TEST(InsightsActivity, DaysAfterTheRangesLastDayAreNotItsDays) {
    ScopedTimeZone timeZone("UTC");
    const Calendar calendar = Calendar::current();
    const Date now = localTime(2026, 3, 31, 12);
    const Day today{2026, 3, 31};
    const Day future{2100, 1, 1};
    const struct {
        InsightsPeriod period;
        std::vector<HourSlot> slots;
        int64_t activeDays, daysInRange;
        Day busiest;
        int64_t busiestCount;
    } cases[] = {
        {InsightsPeriod::last90Days,
         {slot(today, 9, 3, 3), slot(future, 0, 5, 5)},
         1,
         90,
         today,
         3},
        {InsightsPeriod::allTime,
         {slot({2026, 3, 30}, 9, 2, 2), slot(today, 9, 3, 3), slot(future, 0, 5, 5)},
         2,
         2,
         today,
         3},
        {InsightsPeriod::year(2100), {slot(future, 0, 5, 5)}, 1, 1, future, 5},
    };
    for (const auto& test : cases) {
        // In the first row the future slot is simply dropped, giving 1 active day out of 90. In
        // the all-time row the range still ends today, so it spans only 30–31 March, not the years
        // up to 2100.
        const auto interval = test.period.interval(now, calendar);
        const auto activity = InsightsActivity::make(test.slots, interval.start, interval.end,
                                                     test.period.bucket(), now, calendar);
        const std::string name = test.period.id();
        EXPECT_EQ(activity.activeDays, test.activeDays) << name;
        EXPECT_EQ(activity.daysInRange, test.daysInRange) << name;
        // In every row the active days are consecutive, so the longest streak equals the
        // active-day count.
        EXPECT_EQ(activity.longestStreak, test.activeDays) << name;
        EXPECT_EQ(activity.busiestDay, test.busiest.date()) << name;
        EXPECT_EQ(activity.busiestDayCount, test.busiestCount) << name;
        // The last entry of days is the busiest day, which shows the 2100 run is absent from days
        // in the first two rows.
        EXPECT_EQ(activity.days.back().day, test.busiest.date()) << name;
    }
}
