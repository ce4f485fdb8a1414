/*
 * Tests how InsightsDashboardContent turns a period and an optional snapshot into the dashboard's
 * cards, their pairing into rows, the header's progress, status and date range, and the
 * no-commands state. snapshotWith sizes only the fields the card choice reads, so each case
 * controls which optional cards appear. One test checks InsightsLayout's switch from one column to
 * two.
 */
#include "Korvane/insights/InsightsDashboardContent.h"

#include <gtest/gtest.h>

#include "KorvaneKit/insights/InsightsLayout.h"

using namespace korvane;
using Card = InsightsDashboardCard;
using Rows = std::vector<std::vector<Card>>;

namespace {

// Only the command count and the lengths of the new-tools, host and shell lists matter here, so
// the list elements stay default-constructed. With computed false, computedAt is left unset, which
// the header cases read as a snapshot still being analysed.
InsightsSnapshot snapshotWith(int64_t commands, size_t newTools, size_t hosts, size_t shells,
                              bool computed = true) {
    InsightsSnapshot snapshot;
    snapshot.summary = InsightsSummary{.commands = commands};
    snapshot.newTools = std::vector<NewTool>(newTools);
    snapshot.hosts = std::vector<NamedCount>(hosts);
    snapshot.shells = std::vector<NamedCount>(shells);
    if (computed) {
        snapshot.computedAt = dateFromSecondsSince1970(1'718'906'400);  // 18:00 UTC
    }
    return snapshot;
}

}  // namespace

TEST(InsightsDashboardContent, CardRowsPairHalfCardsBetweenFullRows) {
    // A single year with two new tools and two shells brings the calendar, new-tools and machines
    // cards. Half-width cards pair up two to a row, while full-width cards take a row each.
    const InsightsDashboardContent year(InsightsPeriod::year(2024), snapshotWith(5, 2, 1, 2),
                                        false);
    EXPECT_EQ(year.cardRows(), (Rows{{Card::activity},
                                     {Card::calendar},
                                     {Card::heatmap, Card::exitCodes},
                                     {Card::programs},
                                     {Card::mostFailed, Card::corrections},
                                     {Card::timeByProgram, Card::slowest},
                                     {Card::directories, Card::newTools},
                                     {Card::machines}}));
    // Thirty days has no calendar, and with no new tools and one host and one shell it has no
    // new-tools or machines card either. That leaves directories without a partner.
    const InsightsDashboardContent month(InsightsPeriod::last30Days, snapshotWith(5, 0, 1, 1),
                                         false);
    EXPECT_EQ(month.cardRows(), (Rows{{Card::activity},
                                      {Card::heatmap, Card::exitCodes},
                                      {Card::programs},
                                      {Card::mostFailed, Card::corrections},
                                      {Card::timeByProgram, Card::slowest},
                                      {Card::directories}}));  // the odd card stands alone
}

TEST(InsightsDashboardContent, OptionalCards) {
    struct Case {
        InsightsPeriod period;
        std::optional<InsightsSnapshot> snapshot;
        bool newTools;
        bool machines;
        bool calendar;
    };
    // Machines appears when there is more than one host or more than one shell. New tools needs at
    // least one tool and a period other than all time, so all time with three tools still shows
    // none. The calendar comes with the 90-day and last-year periods here. A missing snapshot
    // still yields the fixed cards.
    const Case cases[] = {
        {InsightsPeriod::allTime, snapshotWith(5, 3, 2, 1), false, true, false},
        {InsightsPeriod::last90Days, snapshotWith(5, 3, 1, 1), true, false, true},
        {InsightsPeriod::lastYear, snapshotWith(5, 0, 1, 2), false, true, true},
        {InsightsPeriod::last30Days, std::nullopt, false, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.period.rawValue());
        const auto cards = InsightsDashboardContent(test.period, test.snapshot, false).cards();
        const auto has = [&](Card card) {
            return std::find(cards.begin(), cards.end(), card) != cards.end();
        };
        EXPECT_EQ(has(Card::newTools), test.newTools);
        EXPECT_EQ(has(Card::machines), test.machines);
        EXPECT_EQ(has(Card::calendar), test.calendar);
        // Nine cards are present in every case, and each true flag adds one. For the 90-day case
        // that is 9 + 1 + 0 + 1 = 11.
        EXPECT_EQ(cards.size(), 9U + test.newTools + test.machines + test.calendar);
    }
}

TEST(InsightsDashboardContent, ColumnsStartAt760) {
    // 760 is the first width with two columns; 759, and even zero, give one. Passing nullopt as
    // the second argument leaves the returned insets empty.
    for (const auto& [width, columns] : {std::pair{0.0, 1}, {759.0, 1}, {760.0, 2}}) {
        const auto [layout, insets] = InsightsLayout::make(width, std::nullopt);
        EXPECT_EQ(layout, InsightsLayout::columns(columns)) << width;
        EXPECT_EQ(insets, InsightsLayout::Insets{});
    }
}

TEST(InsightsDashboardContent, HeaderAndBodyStates) {
    struct Case {
        std::optional<InsightsSnapshot> snapshot;
        bool refreshing;
        bool progress;
        QString status;
        bool noCommands;
    };
    // Without a snapshot, or with one whose computedAt is unset, the status reads as a first
    // analysis and progress shows. A computed snapshot reads Refreshing… while a reload runs, and
    // otherwise reads the time of computedAt with no progress. The no-commands state needs a
    // computed snapshot whose summary counts zero commands.
    const Case cases[] = {
        {std::nullopt, false, true, "Analyzing history…", false},
        {snapshotWith(0, 0, 1, 1, false), true, true, "Analyzing history…", false},
        {snapshotWith(0, 0, 1, 1), true, true, "Refreshing…", true},
        {snapshotWith(4, 0, 1, 1), true, true, "Refreshing…", false},
        {snapshotWith(0, 0, 1, 1), false, false, "Updated 6:00\u202fPM", true},
        {snapshotWith(4, 0, 1, 1), false, false, "Updated 6:00\u202fPM", false},
    };
    for (const auto& test : cases) {
        // The expected status text labels each case in the failure output.
        SCOPED_TRACE(test.status.toStdString());
        const InsightsDashboardContent content(InsightsPeriod::last30Days, test.snapshot,
                                               test.refreshing);
        const auto header = content.header();
        EXPECT_EQ(header.showsProgress, test.progress);
        EXPECT_EQ(header.status, test.status);
        EXPECT_EQ(content.hasNoCommands(), test.noCommands);
    }
    // No summary: never the empty state.
    InsightsSnapshot noSummary = snapshotWith(0, 0, 1, 1);
    noSummary.summary.reset();
    EXPECT_FALSE(
        InsightsDashboardContent(InsightsPeriod::last30Days, noSummary, false).hasNoCommands());
}

TEST(InsightsDashboardContent, DateRangeOrOneDay) {
    InsightsSnapshot snapshot = snapshotWith(3, 0, 1, 1);
    // An empty day-bucketed activity has no first or last day, so the header gives no date range
    // at all.
    snapshot.activity = InsightsActivity::empty(CalendarComponent::day);
    EXPECT_FALSE(
        InsightsDashboardContent(InsightsPeriod::last30Days, snapshot, false).header().dateRange);
    snapshot.activity->firstDay = dateFromSecondsSince1970(1'711'152'000);  // 23 March 2024
    snapshot.activity->lastDay = dateFromSecondsSince1970(1'718'841'600);   // 20 June 2024
    // The two dates are joined by an en dash with thin spaces around it, and the shared year
    // appears once, at the end.
    EXPECT_EQ(
        InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false).header().dateRange,
        QString("Mar 23\u2009–\u2009Jun 20, 2024"));
    // When the first and last day are the same, the header shows that single date instead of a
    // range.
    snapshot.activity->lastDay = snapshot.activity->firstDay;
    EXPECT_EQ(
        InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false).header().dateRange,
        QString("Mar 23, 2024"));
}
