#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The most-failed card: the commands that fail most often, each over a bar of its failure
// rate, with its failures and its share of successful runs.
class MostFailedCardModel {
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

    explicit MostFailedCardModel(std::optional<std::vector<FailedCommand>> commands)
        : commands_(std::move(commands)) {}

    static QString title();
    static QString subtitle();
    static QString emptyText();

    bool isLoaded() const { return commands_.has_value(); }
    bool isEmpty() const { return !commands_ || commands_->empty(); }
    std::vector<Row> rows() const;

  private:
    std::optional<std::vector<FailedCommand>> commands_;
};

}  // namespace korvane
