#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsSnapshot.h"

namespace korvane {

// A card of the dashboard, in display order.
enum class InsightsDashboardCard {
    activity,
    calendar,
    heatmap,
    exitCodes,
    programs,
    mostFailed,
    corrections,
    timeByProgram,
    slowest,
    directories,
    newTools,
    machines,
};

// activity, calendar and programs take a whole row; the others half of one when two columns
// are shown.
bool isFullRowCard(InsightsDashboardCard card);

// What the dashboard shows for one period: which cards, in which rows, and the header line.
// Computes nothing of the statistics; everything comes from the snapshot.
class InsightsDashboardContent {
  public:
    // The header's date range (none when the activity has no days), whether it shows a
    // progress indicator, and its status text.
    struct Header {
        std::optional<QString> dateRange;
        bool showsProgress = false;
        QString status;
    };

    InsightsDashboardContent(InsightsPeriod period, std::optional<InsightsSnapshot> snapshot,
                             bool isRefreshing)
        : period_(period), snapshot_(std::move(snapshot)), isRefreshing_(isRefreshing) {}

    // activity, the calendar for a year, the last 90 days and the last year, the eight fixed
    // cards, new tools when there are some (never for all time), and machines when there is
    // more than one host or more than one shell.
    std::vector<InsightsDashboardCard> cards() const;
    // The cards in rows of one or two for two columns: a full-row card stands alone, half
    // cards pair up in order, and an unpaired half card stands alone.
    std::vector<std::vector<InsightsDashboardCard>> cardRows() const;
    // The empty state replaces tiles and cards: a finished snapshot with 0 commands (not one
    // whose summary failed).
    bool hasNoCommands() const;
    // Why `card` could not be computed ("Could not compute this card: database or disk is
    // full"), when a query it shows failed with nothing earlier to show; none otherwise.
    std::optional<QString> failure(InsightsDashboardCard card) const;
    Header header() const;

    // The snapshot's summary and activity for those who read them: none while there is no
    // snapshot, and none when their query failed with nothing earlier to show (the snapshot
    // then holds an empty value, which is not what the history holds).
    std::optional<InsightsSummary> summary() const;
    std::optional<InsightsActivity> activity() const;
    // Why the query of `query` failed with nothing earlier to show (the database's own words);
    // none when it did not.
    std::optional<QString> failureReason(InsightsCard query) const;

    const InsightsPeriod& period() const { return period_; }
    const std::optional<InsightsSnapshot>& snapshot() const { return snapshot_; }
    bool isRefreshing() const { return isRefreshing_; }

    bool operator==(const InsightsDashboardContent&) const = default;

  private:
    InsightsPeriod period_;
    std::optional<InsightsSnapshot> snapshot_;
    bool isRefreshing_ = false;
};

}  // namespace korvane
