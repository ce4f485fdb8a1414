#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "Korvane/insights/CardRecords.h"
#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The most-failed card: the commands that fail most often, each over a bar of its failure
// rate, with its failures and its share of successful runs.
class MostFailedCardModel : public CardRecords<FailedCommand> {
    Q_DECLARE_TR_FUNCTIONS(MostFailedCardModel)

  public:
    // Rows shown before "Show All".
    static constexpr int collapsedCount = 8;

    struct Row {
        QString command;
        double fraction = 0;  // fails / runs
        QString failed;       // "1 failed"
        QString ok;           // "75% ok"
    };

    using CardRecords::CardRecords;

    static QString title();
    static QString subtitle();
    static QString emptyText();

    std::vector<Row> rows() const;
};

}  // namespace korvane
