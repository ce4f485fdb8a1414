/*
 * Loads the widget's entry through a ShellActivitySource. Each load opens one service and runs all
 * three statements on it with the same stop token, so a stop request can end the load between
 * steps or inside one. Also computes when an entry is due to be replaced.
 */
#include "KorvaneWidget/ShellActivityLoader.h"

#include <chrono>

#include "KorvaneKit/insights/HourSlot.h"
#include "KorvaneKit/insights/InsightsActivity.h"
#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneWidget/WidgetIdentity.h"

namespace korvane {

// Counts today's undeleted, non-empty commands per value of korvane_program and keeps the single
// value with the most runs; runs that tie have no set order.
const char* const topProgramQuery =
    "SELECT korvane_program(cmd) AS program, COUNT(*) AS runs\n"
    "FROM history\n"
    "WHERE timestamp >= ? AND cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = "
    "0)\n"
    "GROUP BY program\n"
    "ORDER BY runs DESC\n"
    "LIMIT 1";

namespace {

// The streak is counted only from the slots of these days, and the chart keeps the last seven of
// its daily buckets.
constexpr int64_t lookbackDays = 60;
constexpr int64_t chartDays = 7;

void logFailure(const std::exception& error) {
    Logger(widget::identifier, widget::logCategory)
        .error("failed to load the widget's activity: {}", Public(error.what()));
}

// The start of the day `days` days before `start`. If the calendar cannot compute it, `start`
// itself is used, which shrinks the range to today.
Date daysBefore(const Calendar& calendar, Date start, int64_t days) {
    return calendar.startOfDayByAdding(-days, start).value_or(start);
}

}  // namespace

// The `open` lambda keeps a reference to `env`, so `env` must outlive the source and every load
// that uses it.
ShellActivitySource ShellActivitySource::shared(Env& env) {
    return {
        .open = [&env] { return DataService::readOnly(env); },
        .query = [](DataService& service, const std::string& sql,
                    const std::vector<DatabaseValue>& arguments,
                    std::stop_token stop) { return service.query(sql, arguments, stop); },
    };
}

ShellActivityEntry loadEntry(Date now, const Calendar& calendar, const ShellActivitySource& source,
                             std::stop_token stop) {
    ShellActivityEntry entry = ShellActivityEntry::empty(now);
    try {
        const std::unique_ptr<DataService> service = source.open();
        const Date startOfToday = calendar.startOfDay(now);

        // The totals run from today's midnight with no end. When no row comes back, the entry
        // keeps the empty entry's zeros.
        const InsightsQuery totals = InsightsQueries(startOfToday, std::nullopt).summary();
        const DatabaseResult totalsResult =
            source.query(*service, totals.sql, totals.arguments, stop);
        if (!totalsResult.rows.empty()) {
            entry.today = InsightsSummary::fromRow(totalsResult.rows.front());
        }

        const Date lookbackStart = daysBefore(calendar, startOfToday, lookbackDays);
        const InsightsQuery slotsQuery = InsightsQueries(lookbackStart, std::nullopt).hourSlots();
        const DatabaseResult slotRows =
            source.query(*service, slotsQuery.sql, slotsQuery.arguments, stop);
        const InsightsActivity activity =
            InsightsActivity::make(HourSlot::parse(slotRows.rows, calendar), lookbackStart,
                                   std::nullopt, CalendarComponent::day, now, calendar);
        entry.streak = activity.currentStreak;
        // With weekStart six days back, only today and the six days before it pass the filter,
        // which makes seven buckets. Failed and interrupted runs are merged into one bar.
        const Date weekStart = daysBefore(calendar, startOfToday, chartDays - 1);
        for (const ActivityBucket& bucket : activity.buckets) {
            if (bucket.start >= weekStart) {
                entry.days.push_back({.day = bucket.start,
                                      .succeeded = bucket.succeeded,
                                      .other = bucket.failed + bucket.interrupted,
                                      .noExitCode = bucket.unknown});
            }
        }

        const DatabaseResult programRows = source.query(
            *service, topProgramQuery, {DatabaseValue::fromDateAsUnixTime(startOfToday)}, stop);
        // Both the row and its first column are checked first. A value that has no text leaves
        // topProgram unset.
        if (!programRows.rows.empty() && !programRows.rows.front().empty()) {
            if (const std::string* text = programRows.rows.front().front().textPointer()) {
                entry.topProgram = *text;
            }
        }
    } catch (const CancellationError&) {
        // The widget is going away; nobody will see this entry.
    } catch (const std::exception& error) {
        logFailure(error);
    }
    return entry;
}

// At 23:50, 00:00:01 comes before 00:05 and wins; at 10:00 the result is 10:15. When the next
// midnight cannot be found, `now` plus one second is returned, so the reload comes after a second.
Date timelineReloadDate(Date now, const Calendar& calendar) {
    const Date nextMidnight = calendar.startOfDayByAdding(1, now).value_or(now);
    const Date fifteenMinutes = now + std::chrono::seconds(900);
    const Date afterMidnight = nextMidnight + std::chrono::seconds(1);
    return afterMidnight < fifteenMinutes ? afterMidnight : fifteenMinutes;
}

}  // namespace korvane
