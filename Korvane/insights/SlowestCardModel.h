#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "Korvane/insights/CardRecords.h"
#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The slowest-commands card: commands by their average running time, each over a bar
// against the slowest one, with its average, its longest run and its number of runs.
class SlowestCardModel : public CardRecords<SlowCommand> {
    Q_DECLARE_TR_FUNCTIONS(SlowestCardModel)

  public:
    // Rows shown before "Show All".
    static constexpr int collapsedCount = 8;

    struct Row {
        QString command;
        double fraction = 0;  // average / the slowest average
        QString average;      // "avg 1m 30s"
        QString maximum;      // "max 3m 20s"
        QString runs;         // "×5"
    };

    using CardRecords::CardRecords;

    static QString title();
    static QString subtitle();
    static QString emptyText();

    std::vector<Row> rows() const;
};

}  // namespace korvane
