/*
 * Builds the five summary tiles from the summary and activity records and the reason each card
 * failed, and lays the tiles out in grid rows. Each tile starts with the dash as its value and is
 * filled from its record when that record is present. explainFailure then replaces the detail with
 * the failure text, while any value already set stays. The tiles come in a fixed order, and
 * gridRows counts on there being five of them.
 */
#include "Korvane/insights/SummaryTilesModel.h"

#include <algorithm>
#include <cmath>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {
namespace {

// The value of a tile whose record is missing, and the per-day figure when the active days are
// unknown.
const QString missing = QStringLiteral("–");

}  // namespace

QString SummaryTilesModel::failureText(const QString& reason) {
    //: Detail line or tool tip of a statistics tile whose figure could not be computed; %1 is
    //: the reason, such as "database disk image is malformed"
    return tr("Could not compute: %1").arg(reason);
}

void SummaryTilesModel::explainFailure(Tile& tile, const std::optional<QString>& reason) {
    // Without a reason the tile keeps the figures it was given.
    if (!reason) {
        return;
    }
    tile.failure = failureText(*reason);
    tile.detail = tile.failure;
    // The short detail is cleared so that no figure from before is left beside the failure.
    tile.shortDetail.reset();
}

std::vector<SummaryTilesModel::Tile> SummaryTilesModel::tiles() const {
    using insights_format::integer;
    std::vector<Tile> tiles;

    Tile commands{tr("Commands"), "utilities-terminal", "accent", missing, {}, {}};
    if (summary_) {
        commands.value = integer(summary_->commands);
        // At least one active day is needed to divide by it. Example: 250 commands over 100 days
        // is 2.5 a day, which reads 3.
        if (activity_ && activity_->activeDays >= 1) {
            // Half away from zero: 2.5 commands a day reads 3.
            const auto perDay = std::llround(static_cast<double>(summary_->commands) /
                                             static_cast<double>(activity_->activeDays));
            commands.detail = tr("Per active day: %1").arg(integer(perDay));
        } else if (failures_.activity) {
            // The commands are known, their days are not.
            commands.detail = tr("Per active day: %1").arg(missing);
            // Only the failure line is set here, so the detail keeps its dash.
            commands.failure = failureText(*failures_.activity);
        }
    }
    // A summary failure comes after the activity one and replaces both its failure and its detail.
    explainFailure(commands, failures_.summary);
    tiles.push_back(commands);

    Tile success{tr("Success Rate"), "security-high", "success", missing, {}, {}};
    if (summary_) {
        // When successRate gives none, the value stays the dash, while the counts of failed and
        // interrupted runs still show.
        if (const auto rate = summary_->successRate()) {
            success.value = insights_format::percent(*rate);
        }
        success.detail = tr("Failed: %1 · Interrupted: %2")
                             .arg(integer(summary_->failed), integer(summary_->interrupted));
        // The short detail leaves out the interrupted count.
        success.shortDetail = tr("Failed: %1").arg(integer(summary_->failed));
    }
    explainFailure(success, failures_.summary);
    tiles.push_back(success);

    Tile time{tr("Time in Commands"), "chronometer", "warning", missing, {}, {}};
    // With no timed command the value stays the dash instead of reading as zero time.
    if (summary_ && summary_->timedCommands != 0) {
        time.value = insights_format::durationText(static_cast<double>(summary_->totalSeconds));
        if (const auto average = summary_->averageSeconds()) {
            time.detail = tr("Average: %1").arg(insights_format::durationText(*average));
        }
    }
    explainFailure(time, failures_.summary);
    tiles.push_back(time);

    Tile days{tr("Active Days"), "view-calendar", "purple", missing, {}, {}};
    if (activity_) {
        //: Active Days tile; the first %1 is the number of days with commands, the second the
        //: number of days in the period
        days.value =
            tr("%1 of %2").arg(integer(activity_->activeDays), integer(activity_->daysInRange));
        // A streak shorter than one day leaves the detail empty.
        if (activity_->longestStreak >= 1) {
            days.detail =
                tr("Longest streak: %1").arg(insights_format::daysText(activity_->longestStreak));
        }
    }
    // Only the activity card's failure bears on this tile.
    explainFailure(days, failures_.activity);
    tiles.push_back(days);

    Tile unique{tr("Unique Commands"), "view-list-details", "teal", missing, {}, {}};
    if (summary_) {
        unique.value = integer(summary_->uniqueCommands);
        unique.detail = tr("Directories: %1").arg(integer(summary_->directories));
    }
    explainFailure(unique, failures_.summary);
    tiles.push_back(unique);
    return tiles;
}

int SummaryTilesModel::columns(bool wide, bool largeText, int mostThatFit) {
    const int narrow = largeText ? 1 : 2;
    if (!wide) {
        return narrow;
    }
    // Five or three columns are the only wide choices. Example: room for 4 gives 3, and room for 2
    // falls back to the narrow count, which is 2, or 1 with large text.
    return mostThatFit >= 5 ? 5 : mostThatFit >= 3 ? 3 : narrow;
}

std::vector<std::vector<std::optional<int>>> SummaryTilesModel::gridRows(int columns) {
    constexpr int count = 5;
    // A count below 1 would keep `first` from advancing, so it is raised to 1.
    columns = std::max(columns, 1);
    std::vector<std::vector<std::optional<int>>> rows;
    for (int first = 0; first < count; first += columns) {
        std::vector<std::optional<int>> row;
        for (int index = first; index < first + columns; ++index) {
            // Example: with 3 columns the rows are [0, 1, 2] and [3, 4, none]. The none cells keep
            // every row as wide as the column count; with 5 columns there is one full row.
            row.push_back(index < count ? std::optional<int>(index) : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace korvane
