/*
 * Unit tests for the insights card models, which turn summaries, activity and program trends into
 * text, grid positions, opacities and hit-tested cells without widgets. Calendars are built per
 * locale so that week order is checked both ways: en_US starts weeks on Sunday and en_GB on
 * Monday. Time-zone calendars cover days whose length or midnight is changed by daylight saving.
 * The helpers fill only the activity fields a test needs, and each test drives a model through its
 * constructor and setters before comparing its outputs with fixed strings and numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Korvane/insights/ActivityCardModel.h"
#include "Korvane/insights/CalendarCardModel.h"
#include "Korvane/insights/HeatmapCardModel.h"
#include "Korvane/insights/SparklineModel.h"
#include "Korvane/insights/SummaryTilesModel.h"
#include "Korvane/insights/TopProgramsCardModel.h"

using namespace korvane;

namespace {

// Made on first use: ICU takes its default locale from the environment when it starts, and
// the test main sets en_US only once it runs.
const Calendar& sundayFirstCalendar() {
    static const Calendar calendar = Calendar::gregorian("UTC", "en_US");
    return calendar;
}

const Calendar& mondayFirstCalendar() {
    // en_GB gives a Monday-first week, so the same dates land in different rows than with
    // sundayFirstCalendar.
    static const Calendar calendar = Calendar::gregorian("UTC", "en_GB");
    return calendar;
}

Date day(const Calendar& calendar, int year, int month, int dayOfMonth) {
    // The optional from dateFromComponents is dereferenced directly, so callers pass only real
    // dates.
    return *calendar.dateFromComponents(year, month, dayOfMonth);
}

// Day-unit activity from first to last, both moved to the start of their day; activeDays is simply
// the number of given counts, and buckets and heatmap stay as empty() made them.
InsightsActivity activityOfDays(const Calendar& calendar, Date first, Date last,
                                std::vector<DayCount> days) {
    InsightsActivity activity = InsightsActivity::empty(CalendarComponent::day);
    activity.firstDay = calendar.startOfDay(first);
    activity.lastDay = calendar.startOfDay(last);
    activity.activeDays = static_cast<int64_t>(days.size());
    activity.days = std::move(days);
    return activity;
}

}  // namespace

TEST(SummaryTilesModel, PerActiveDayRoundsHalfAwayFromZero) {
    // 1000 / 3 = 333.3 gives 333 and 2 / 3 = 0.67 gives 1, while 5 / 2 = 2.5 rounds away from zero
    // to 3 rather than to the even 2.
    const std::tuple<int64_t, int64_t, const char*> cases[] = {
        {1000, 3, "Per active day: 333"}, {2, 3, "Per active day: 1"}, {5, 2, "Per active day: 3"}};
    for (const auto& [commands, days, text] : cases) {
        InsightsSummary summary;
        summary.commands = commands;
        InsightsActivity activity = InsightsActivity::empty(CalendarComponent::day);
        activity.activeDays = days;
        const auto tiles = SummaryTilesModel(summary, activity).tiles();
        EXPECT_EQ(tiles[0].detail, QString(text));
    }
}

TEST(SummaryTilesModel, MissingValuesAndDetails) {
    for (const auto& tile : SummaryTilesModel(std::nullopt, std::nullopt).tiles()) {
        EXPECT_EQ(tile.value, "–");
        EXPECT_FALSE(tile.detail);
    }
    InsightsSummary summary;
    summary.commands = 12345;
    summary.interrupted = 4;
    summary.uniqueCommands = 2000;
    summary.directories = 7;
    InsightsActivity activity = InsightsActivity::empty(CalendarComponent::day);
    activity.activeDays = 12;
    activity.daysInRange = 90;
    const auto tiles = SummaryTilesModel(summary, activity).tiles();
    EXPECT_EQ(tiles[0].value, "12,345");
    // With no succeeded or failed counts the rate tile shows a dash, yet its detail still reports
    // the known interrupted count, with failed shown as 0.
    EXPECT_EQ(tiles[1].value, "–");
    EXPECT_EQ(tiles[1].detail, QString("Failed: 0 · Interrupted: 4"));
    EXPECT_EQ(tiles[1].shortDetail, QString("Failed: 0"));
    EXPECT_EQ(tiles[2].value, "–");
    EXPECT_FALSE(tiles[2].detail);
    EXPECT_EQ(tiles[3].value, "12 of 90");
    EXPECT_FALSE(tiles[3].detail);
    EXPECT_EQ(tiles[4].value, "2,000");
    EXPECT_EQ(tiles[4].detail, QString("Directories: 7"));

    // 3 succeeded against 1 failed gives 75%, so interrupted runs are left out of the rate; 5400
    // seconds is 1h 30m, and over 2 timed commands the average is 2700 seconds, 45m.
    summary.succeeded = 3;
    summary.failed = 1;
    summary.timedCommands = 2;
    summary.totalSeconds = 5400;
    activity.longestStreak = 3;
    const auto timed = SummaryTilesModel(summary, activity).tiles();
    EXPECT_EQ(timed[1].value, "75%");
    EXPECT_EQ(timed[2].value, "1h 30m");
    EXPECT_EQ(timed[2].detail, QString("Average: 45m"));
    EXPECT_EQ(timed[3].detail, QString("Longest streak: 3 days"));
}

TEST(SummaryTilesModel, GridRows) {
    using Row = std::vector<std::optional<int>>;
    // gridRows splits the five tiles into rows of the given width and pads the last row with
    // nullopt; a width of one gives five rows. columns turns its two flags into 5, 2 or 1.
    EXPECT_EQ(SummaryTilesModel::gridRows(5), (std::vector<Row>{{0, 1, 2, 3, 4}}));
    EXPECT_EQ(SummaryTilesModel::gridRows(2),
              (std::vector<Row>{{0, 1}, {2, 3}, {4, std::nullopt}}));
    EXPECT_EQ(SummaryTilesModel::gridRows(1).size(), 5u);
    EXPECT_EQ(SummaryTilesModel::columns(true, true), 5);
    EXPECT_EQ(SummaryTilesModel::columns(false, false), 2);
    EXPECT_EQ(SummaryTilesModel::columns(false, true), 1);
}

namespace {

InsightsActivity weeks(CalendarComponent unit, std::vector<ActivityBucket> buckets) {
    InsightsActivity activity = InsightsActivity::empty(unit);
    activity.buckets = std::move(buckets);
    // activeDays is 1 so that the activity is not empty of days; the buckets carry everything
    // else.
    activity.activeDays = 1;
    return activity;
}

}  // namespace

TEST(ActivityCardModel, OutcomesAndSelection) {
    const Date jan5 = day(sundayFirstCalendar(), 2026, 1, 4);
    const Date jan11 = day(sundayFirstCalendar(), 2026, 1, 11);
    const Date jan18 = day(sundayFirstCalendar(), 2026, 1, 18);
    ActivityCardModel model(weeks(CalendarComponent::weekOfYear,
                                  {{jan5, jan11, 5, 1, 0, 0}, {jan11, jan18, 2, 0, 1, 0}}));
    // Three outcome series while no bucket has unknown commands; setting unknown below adds a
    // fourth.
    EXPECT_EQ(model.outcomes().size(), 3u);

    // A date selects a bucket when it is at or after the bucket's start and before its end, so one
    // hour before the first start, and the last end, select none.
    const std::pair<Date, std::optional<size_t>> selections[] = {
        {jan5 - std::chrono::hours(1), std::nullopt},
        {jan5, 0},
        {jan11, 1},  // a bucket's end selects the bucket that starts there
        {jan18, std::nullopt},
    };
    for (const auto& [date, bucket] : selections) {
        model.setSelectedDate(date);
        EXPECT_EQ(model.selectedBucket(), bucket);
    }
    // 30 hours after the first start falls in bucket 0, which stays fully opaque while the other
    // bar dims to 0.45.
    model.setSelectedDate(jan5 + std::chrono::hours(30));
    EXPECT_DOUBLE_EQ(model.barOpacity(0), 1);
    EXPECT_DOUBLE_EQ(model.barOpacity(1), 0.45);
    EXPECT_EQ(model.tooltipTitle(0), "Jan 4\u2009–\u200910");
    ASSERT_EQ(model.tooltipRows(1).size(), 3u);
    EXPECT_EQ(model.tooltipRows(1)[2].second, "1");
    // No busiestDay has been set yet, so there is no subtitle.
    EXPECT_FALSE(model.subtitle());

    // The activity is copied, changed and set again; setActivity must recompute the outcomes, the
    // tooltips and the subtitle.
    auto withUnknown = *model.activity();
    withUnknown.buckets[1].unknown = 1;
    withUnknown.busiestDay = jan5;
    withUnknown.busiestDayCount = 1234;
    model.setActivity(withUnknown);
    EXPECT_EQ(model.outcomes().size(), 4u);
    EXPECT_EQ(model.tooltipRows(0).back().second, "0");
    EXPECT_EQ(model.subtitle(), QString("Busiest day: Jan 4, 2026 · 1,234"));
}

TEST(ActivityCardModel, TooltipTitles) {
    const Date start = day(sundayFirstCalendar(), 2026, 1, 5);
    const Date next = day(sundayFirstCalendar(), 2026, 1, 6);
    // The unit picks the title: a day gives weekday and date, a month gives month and year, and a
    // week gives its range.
    EXPECT_EQ(ActivityCardModel(weeks(CalendarComponent::day, {{start, next}})).tooltipTitle(0),
              "Mon, Jan 5");
    EXPECT_EQ(ActivityCardModel(weeks(CalendarComponent::month, {{start, next}})).tooltipTitle(0),
              "January 2026");
    // A bucket that ends where it starts names its start only.
    EXPECT_EQ(
        ActivityCardModel(weeks(CalendarComponent::weekOfYear, {{start, start}})).tooltipTitle(0),
        "Jan 5");
}

namespace {

InsightsActivity heat(std::vector<std::tuple<int, int, int64_t>> counts) {
    InsightsActivity activity = InsightsActivity::empty(CalendarComponent::day);
    for (const auto& [weekday, hour, count] : counts) {
        // Heatmap index is (weekday − 1) × 24 + hour, with Sunday as weekday 1; for example,
        // Monday 4:00 is 28, read back below.
        activity.heatmap[static_cast<size_t>((weekday - 1) * 24 + hour)].count = count;
    }
    return activity;
}

}  // namespace

TEST(HeatmapCardModel, RowsOpacitiesAndPeak) {
    const Date today = day(sundayFirstCalendar(), 2026, 1, 5);
    HeatmapCardModel sunday(sundayFirstCalendar(), today);
    HeatmapCardModel monday(mondayFirstCalendar(), today);
    EXPECT_EQ(sunday.weekdays(), (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(monday.weekdays(), (std::array<int, 7>{2, 3, 4, 5, 6, 7, 1}));
    // Sunday sits in the bottom row with Sunday first and Monday there with Monday first, so the
    // last day of the week is always row 6.
    EXPECT_EQ(sunday.row(1), 6);
    EXPECT_EQ(monday.row(2), 6);
    EXPECT_EQ(monday.row(1), 0);

    // Two cells share the highest count: the earlier weekday wins.
    sunday.setActivity(heat({{3, 10, 100}, {5, 9, 100}, {2, 4, 1}}));
    EXPECT_EQ(sunday.subtitle(), QString("Most active: Tuesday, 10\u2009–\u200911\u202fAM"));
    // A count of 1 against a peak of 100 is still drawn at about 0.26 rather than near zero, while
    // the peak gets 1.
    EXPECT_NEAR(sunday.fill(sunday.activity()->heatmap[24 + 4]).second, 0.262, 1e-9);
    EXPECT_DOUBLE_EQ(sunday.fill(sunday.activity()->heatmap[2 * 24 + 10]).second, 1);
    // A zero count gets a fixed secondary colour at 0.08 instead of a scaled opacity.
    EXPECT_EQ(sunday.fill(sunday.activity()->heatmap[0]),
              (std::pair<QString, double>("secondary", 0.08)));

    const auto labels = sunday.hourLabels();
    // Four labels from hour 0 to hour 18, the third reading noon.
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].first, 0);
    EXPECT_EQ(labels[3].first, 18);
    EXPECT_EQ(labels[2].second, "12\u202fPM");

    HeatmapCardModel empty(sundayFirstCalendar(), today);
    empty.setActivity(heat({}));
    // All-zero counts make the model empty and drop the subtitle.
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.subtitle());
}

TEST(HeatmapCardModel, CellAtAPixel) {
    HeatmapCardModel model(sundayFirstCalendar(), day(sundayFirstCalendar(), 2026, 1, 5));
    model.setActivity(heat({{2, 0, 5}}));
    // 10 pixels an hour, 20 a row, after 36 pixels of labels.
    model.setPlot(QRectF(36, 0, 240, 140));
    // Rows count up from the bottom: y = 140 − 5.97 × 20 is 5.97 rows up, row 5, which is Monday
    // in Sunday-first order, and x = 36 + 9.9 is hour 0. A point in the gap between cells still
    // picks the cell, while x = 276 is past hour 23.
    const std::pair<QPointF, std::optional<int>> cases[] = {
        {{36 + 0.99 * 10, 140 - 5.97 * 20}, 2 * 24 + 0},  // the gap right of Monday 0:00
        {{36 + 240, 70}, std::nullopt},                   // x = 24
        {{10, 70}, std::nullopt},                         // over the weekday labels
        {{40, 150}, std::nullopt},                        // over the hour labels
        {{36 + 235, 5}, 1 * 24 + 23},                     // Sunday 23:00, top right
    };
    for (const auto& [pixel, id] : cases) {
        const auto cell = model.cell(pixel);
        EXPECT_EQ(cell ? std::optional<int>(cell->id()) : std::nullopt, id)
            << pixel.x() << "," << pixel.y();
    }
    const auto zero = model.cell({36 + 235, 5});
    model.setHovered(zero);
    // A hovered cell replaces the peak subtitle, even when its count is zero.
    EXPECT_EQ(model.subtitle(), QString("Sunday, 11\u202fPM\u2009–\u200912\u202fAM: 0"));
    // heatmap[0] is not hovered, so it dims to 0.55.
    EXPECT_DOUBLE_EQ(model.cellOpacity(model.activity()->heatmap[0]), 0.55);
}

TEST(CalendarCardModel, AThursdayStartInBothWeekOrders) {
    const Date thursday = day(sundayFirstCalendar(), 2026, 1, 1);
    const Date sunday = day(sundayFirstCalendar(), 2026, 1, 4);
    CalendarCardModel sundayFirst(sundayFirstCalendar());
    const auto grid = sundayFirst.grid(activityOfDays(sundayFirstCalendar(), thursday, sunday, {}));
    // 2026 starts on a Thursday: four days from Thursday to Sunday, one cell each.
    ASSERT_EQ(grid.cells.size(), 4u);
    EXPECT_EQ(grid.cells[0].column, 0);
    // With Sunday first, Thursday is row 4 and Saturday row 6, so Sunday wraps to column 1; with
    // Monday first the same days are rows 3 to 6 and fit in one column.
    EXPECT_EQ(grid.cells[0].row, 4);
    EXPECT_EQ(grid.cells[2].row, 6);
    EXPECT_EQ(grid.cells[3].column, 1);  // Sunday begins the next week

    CalendarCardModel mondayFirst(mondayFirstCalendar());
    const auto monday =
        mondayFirst.grid(activityOfDays(mondayFirstCalendar(), thursday, sunday, {}));
    EXPECT_EQ(monday.cells[0].row, 3);
    EXPECT_EQ(monday.cells[3].row, 6);
    EXPECT_EQ(monday.cells[3].column, 0);
    EXPECT_EQ(monday.columns, 1);
}

TEST(CalendarCardModel, MonthLabels) {
    CalendarCardModel model(sundayFirstCalendar());
    // Jan 20 (a Tuesday): Feb 1 falls in column 2, so column 0 stays unnamed.
    auto early =
        model.grid(activityOfDays(sundayFirstCalendar(), day(sundayFirstCalendar(), 2026, 1, 20),
                                  day(sundayFirstCalendar(), 2026, 3, 10), {}));
    ASSERT_EQ(early.months.size(), 2u);
    // The first column gets its own month label only when the next label is far enough away: two
    // columns were too few and four were enough. That label is dated by the grid's first day.
    EXPECT_EQ(early.months[0].column, 2);
    // Jan 5: Feb 1 falls in column 4, so column 0 names January.
    auto late =
        model.grid(activityOfDays(sundayFirstCalendar(), day(sundayFirstCalendar(), 2026, 1, 5),
                                  day(sundayFirstCalendar(), 2026, 3, 10), {}));
    ASSERT_EQ(late.months.size(), 3u);
    EXPECT_EQ(late.months[0].column, 0);
    EXPECT_EQ(late.months[0].date, day(sundayFirstCalendar(), 2026, 1, 5));
    EXPECT_EQ(late.months[1].column, 4);
}

TEST(CalendarCardModel, AYearAndTheCellLimit) {
    CalendarCardModel model(sundayFirstCalendar());
    // 2023 begins on a Sunday and has 365 days.
    model.setActivity(activityOfDays(sundayFirstCalendar(), day(sundayFirstCalendar(), 2023, 1, 1),
                                     day(sundayFirstCalendar(), 2023, 12, 31), {}));
    // 365 days from a Sunday are 52 full weeks plus one day, so 53 columns.
    EXPECT_EQ(model.grid().columns, 53);
    EXPECT_EQ(model.minimumWidth(), 566);
    EXPECT_EQ(model.maximumWidth(), 990);
    // chartWidth is capped at maximumWidth, and fits fails one pixel below minimumWidth.
    EXPECT_EQ(model.chartWidth(2000), 990);
    EXPECT_EQ(model.chartWidth(700), 700);
    EXPECT_FALSE(model.fits(565));
    // The initial scroll is the chart's overflow past the visible width, which opens the calendar
    // at its right end.
    EXPECT_EQ(model.initialScroll(536), model.chartWidth(536) - 536);

    const auto longer =
        model.grid(activityOfDays(sundayFirstCalendar(), day(sundayFirstCalendar(), 2023, 1, 1),
                                  day(sundayFirstCalendar(), 2024, 2, 5), {}));
    // January 1, 2023 to February 5, 2024 is 365 + 36 = 401 days, but the grid stops at 400 cells.
    EXPECT_EQ(longer.cells.size(), 400u);
}

TEST(CalendarCardModel, DaylightSavingWeekKeepsItsColumn) {
    const Calendar berlin = Calendar::gregorian("Europe/Berlin", "de_DE");
    CalendarCardModel model(berlin);
    // Clocks go forward on Sunday, March 29, 2026; the week runs Monday 23 to Sunday 29.
    const auto grid =
        model.grid(activityOfDays(berlin, day(berlin, 2026, 3, 23), day(berlin, 2026, 4, 5), {}));
    // de_DE weeks start on Monday, so the short Sunday is row 6 of column 0 rather than a new
    // column.
    ASSERT_EQ(grid.cells.size(), 14u);
    for (size_t index = 0; index < 7; ++index) {
        EXPECT_EQ(grid.cells[index].column, 0) << index;
        EXPECT_EQ(grid.cells[index].row, static_cast<int>(index));
    }
    EXPECT_EQ(grid.cells[7].column, 1);
}

TEST(CalendarCardModel, SkippedMidnightKeepsEveryDay) {
    // Santiago's clocks went from 00:00 to 01:00 on Sunday, September 8, 2024.
    const Calendar santiago = Calendar::gregorian("America/Santiago", "en_US");
    CalendarCardModel model(santiago);
    const Date last = day(santiago, 2024, 9, 10);
    const auto grid =
        model.grid(activityOfDays(santiago, day(santiago, 2024, 9, 1), last, {{last, 5}}));
    // September 1, 2024 is a Sunday: the ten days fill column 0 and three days of column 1, and
    // the count of 5 still lands on the last day.
    ASSERT_EQ(grid.cells.size(), 10u);
    EXPECT_EQ(grid.cells.back().day, last);
    EXPECT_EQ(grid.cells.back().count, 5);
    EXPECT_EQ(grid.cells.back().column, 1);
    EXPECT_EQ(grid.cells.back().row, 2);

    // From that Sunday itself to the next one: two weeks, two columns.
    const auto weeks = model.grid(
        activityOfDays(santiago, day(santiago, 2024, 9, 8), day(santiago, 2024, 9, 15), {}));
    // The day with the skipped midnight opens column 0 at row 0, and the next Sunday begins column
    // 1.
    ASSERT_EQ(weeks.cells.size(), 8u);
    for (size_t index = 0; index < 7; ++index) {
        EXPECT_EQ(weeks.cells[index].column, 0) << index;
        EXPECT_EQ(weeks.cells[index].row, static_cast<int>(index));
    }
    EXPECT_EQ(weeks.cells[7].column, 1);
    EXPECT_EQ(weeks.cells[7].row, 0);
}

TEST(CalendarCardModel, FillsHoverAndLabels) {
    CalendarCardModel model(sundayFirstCalendar());
    const Date first = day(sundayFirstCalendar(), 2026, 1, 4);
    model.setActivity(activityOfDays(sundayFirstCalendar(), first,
                                     day(sundayFirstCalendar(), 2026, 1, 10),
                                     {{first, 1}, {day(sundayFirstCalendar(), 2026, 1, 6), 100}}));
    // Of the counts 1 and 100, the 1 still gets a 0.28 fill.
    EXPECT_NEAR(model.fill(model.grid().cells[0]).second, 0.28, 1e-9);
    EXPECT_EQ(model.weekdayLabels(),
              (std::vector<std::pair<int, QString>>{{1, "Mon"}, {3, "Wed"}, {5, "Fri"}}));
    EXPECT_EQ(model.subtitle(), "Commands per day");
    // 20 pixels a column and a row after the labels; Monday is the second row from the top.
    model.setPlot(QRectF(36, 0, 20, 140));
    // Unlike the heatmap, calendar rows count from the top: y = 30 is the second row, Monday. x =
    // 36 + 21 lies past the one 20-pixel column.
    const auto monday = model.cell({36 + 19, 1.5 * 20});
    ASSERT_TRUE(monday);
    EXPECT_EQ(monday->day, day(sundayFirstCalendar(), 2026, 1, 5));
    EXPECT_FALSE(model.cell({36 + 21, 30}));
    model.setHovered(monday);
    EXPECT_EQ(model.subtitle(), "Mon, Jan 5, 2026: 0");
    // Once a day is hovered, the other cells dim to 0.6.
    EXPECT_DOUBLE_EQ(model.cellOpacity(model.grid().cells[0]), 0.6);

    CalendarCardModel ones(sundayFirstCalendar());
    ones.setActivity(activityOfDays(sundayFirstCalendar(), first,
                                    day(sundayFirstCalendar(), 2026, 1, 10), {{first, 1}}));
    // With a single count of 1 the maximum is 1, and that day fills at full opacity.
    EXPECT_EQ(ones.grid().maximum, 1);
    EXPECT_DOUBLE_EQ(ones.fill(ones.grid().cells[0]).second, 1);
}

TEST(TopProgramsCardModel, ShareBaseSubtitleAndLabels) {
    ProgramTrends trends;
    trends.unit = CalendarComponent::month;
    trends.programs = {{"git", 30, {}}, {"ls", 10, {}}};
    const std::tuple<std::optional<int64_t>, std::optional<ProgramTrends>, double> bases[] = {
        {100, trends, 100},
        {std::nullopt, trends, 40},
        {0, trends, 1},
        {std::nullopt, ProgramTrends{}, 1}};
    // The base is the given total; without one it is the sum of program counts, 30 + 10 = 40. A
    // total of zero, or no total and no programs, gives 1, so a share is never divided by zero.
    for (const auto& [total, given, base] : bases) {
        EXPECT_DOUBLE_EQ(TopProgramsCardModel(given, total, sundayFirstCalendar()).shareBase(),
                         base);
    }
    // 30 of a base of 100 reads 30%.
    EXPECT_EQ(TopProgramsCardModel(trends, 100, sundayFirstCalendar()).share(trends.programs[0]),
              "30%");

    const std::pair<CalendarComponent, const char*> subtitles[] = {
        {CalendarComponent::day, "day"},
        {CalendarComponent::weekOfYear, "week"},
        {CalendarComponent::month, "month"},
        {CalendarComponent::year, "year"}};
    for (const auto& [unit, word] : subtitles) {
        ProgramTrends unitTrends;
        unitTrends.unit = unit;
        EXPECT_EQ(TopProgramsCardModel(unitTrends, std::nullopt, sundayFirstCalendar()).subtitle(),
                  QString("Most-used programs and their use per ") + word);
    }
    EXPECT_FALSE(
        TopProgramsCardModel(std::nullopt, std::nullopt, sundayFirstCalendar()).subtitle());

    for (int month = 1; month <= 12; ++month) {
        trends.buckets.push_back(day(sundayFirstCalendar(), 2025, month, 1));
    }
    using Range = std::pair<std::optional<QString>, std::optional<QString>>;
    // Buckets within one year show month names only; a range that crosses a year adds the year to
    // both ends.
    EXPECT_EQ(TopProgramsCardModel(trends, 100, sundayFirstCalendar()).trendRange(),
              (Range{"Jan", "Dec"}));
    trends.buckets = {
        day(sundayFirstCalendar(), 2025, 11, 1), day(sundayFirstCalendar(), 2025, 12, 1),
        day(sundayFirstCalendar(), 2026, 1, 1), day(sundayFirstCalendar(), 2026, 3, 1)};
    EXPECT_EQ(TopProgramsCardModel(trends, 100, sundayFirstCalendar()).trendRange(),
              (Range{"Nov 2025", "Mar 2026"}));
    trends.buckets.resize(1);
    // A single bucket gives a start label and no end label, and no buckets give neither.
    EXPECT_EQ(TopProgramsCardModel(trends, 100, sundayFirstCalendar()).trendRange(),
              (Range{"Nov", std::nullopt}));
    trends.buckets.clear();
    EXPECT_EQ(TopProgramsCardModel(trends, 100, sundayFirstCalendar()).trendRange(), Range{});
    trends.unit = CalendarComponent::year;
    // With a yearly unit the label is the year alone.
    EXPECT_EQ(TopProgramsCardModel(trends, 100, sundayFirstCalendar())
                  .trendLabel(day(sundayFirstCalendar(), 2024, 5, 1), true),
              "2024");
}

TEST(SparklineModel, Domains) {
    using Domain = std::pair<double, double>;
    const std::tuple<std::vector<int64_t>, Domain, Domain> cases[] = {
        {{}, {0, 1}, {0, 1}},
        {{7}, {0, 1}, {0, 7}},
        {{0, 0, 0}, {0, 2}, {0, 1}},
        {{0, 5, 10}, {0, 2}, {0, 10}},
    };
    for (const auto& [values, x, y] : cases) {
        const SparklineModel model(values);
        // The x domain runs from 0 to the last index but is never narrower than 0 to 1; the y
        // domain runs from 0 to the largest value, or to 1 when every value is 0 or there are
        // none.
        EXPECT_EQ(model.xDomain(), x);
        EXPECT_EQ(model.yDomain(), y);
    }
    const auto points = SparklineModel({0, 5, 10}).points(QRectF(0, 0, 100, 24));
    ASSERT_EQ(points.size(), 3u);
    // The y axis is flipped: the largest value is at the top edge, y = 0, and zero is at the
    // bottom, y = 24, while the last point reaches the right edge.
    EXPECT_DOUBLE_EQ(points[2].y(), 0);
    EXPECT_DOUBLE_EQ(points[0].y(), 24);
    EXPECT_DOUBLE_EQ(points[2].x(), 100);
}
