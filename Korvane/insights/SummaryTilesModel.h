#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "KorvaneKit/insights/InsightsActivity.h"
#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The five number tiles above the dashboard's cards: their titles, values and detail lines
// for the period's summary and activity, and how they sit in five, two or one columns.
class SummaryTilesModel {
    Q_DECLARE_TR_FUNCTIONS(SummaryTilesModel)

  public:
    struct Tile {
        QString title;
        QString iconName;  // a theme icon
        QString tint;      // a colour role
        QString value;     // "–" when the data is missing
        // The detail line; none leaves the line empty (it keeps its height).
        std::optional<QString> detail;
        // A shorter detail for a tile too narrow for `detail` on one line; none when the
        // detail has no shorter form.
        std::optional<QString> shortDetail;
        // Why a figure of the tile could not be computed ("Could not compute: database disk
        // image is malformed"), for its tool tip; none when every figure it shows is known.
        std::optional<QString> failure;
    };

    // Why the summary or the activity could not be computed, in the database's words; a
    // failed one is read as absent, whatever value it holds.
    struct Failures {
        std::optional<QString> summary;
        std::optional<QString> activity;
    };

    SummaryTilesModel(std::optional<InsightsSummary> summary,
                      std::optional<InsightsActivity> activity, Failures failures = {})
        : summary_(failures.summary ? std::nullopt : std::move(summary)),
          activity_(failures.activity ? std::nullopt : std::move(activity)),
          failures_(std::move(failures)) {}

    // Commands, Success Rate, Time in Commands, Active Days, Unique Commands. A tile whose
    // value comes from a failed result reads "–" over the reason; the Commands tile of a
    // failed activity reads "Per active day: –".
    std::vector<Tile> tiles() const;

    // 5 on a wide dashboard; otherwise 1 with large text, else 2. `mostThatFit` is how many
    // tiles fit side by side with their whole titles and values: a wide dashboard with room
    // for fewer than five shows three, or the narrow count when three do not fit either.
    static int columns(bool wide, bool largeText, int mostThatFit = 5);
    // The tile indexes row by row; a short last row is filled with absent placeholders so its
    // tiles keep the widths of the columns above.
    static std::vector<std::vector<std::optional<int>>> gridRows(int columns);

  private:
    static QString failureText(const QString& reason);
    // Gives `tile` the failure's reason as its detail line when `reason` is set.
    static void explainFailure(Tile& tile, const std::optional<QString>& reason);

    std::optional<InsightsSummary> summary_;
    std::optional<InsightsActivity> activity_;
    Failures failures_;
};

}  // namespace korvane
