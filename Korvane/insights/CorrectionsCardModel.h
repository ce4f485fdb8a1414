#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "KorvaneKit/insights/Correction.h"

namespace korvane {

// The corrections card: a failed command over the command that fixed it, with how often the
// user made that correction.
class CorrectionsCardModel {
    Q_DECLARE_TR_FUNCTIONS(CorrectionsCardModel)

  public:
    // Rows shown before "Show All".
    static constexpr int collapsedCount = 6;

    struct Row {
        QString failed;
        QString fixed;
        QString times;  // "×3"
    };

    explicit CorrectionsCardModel(std::optional<std::vector<Correction>> corrections)
        : corrections_(std::move(corrections)) {}

    static QString title();
    static QString subtitle();
    static QString emptyText();

    bool isLoaded() const { return corrections_.has_value(); }
    bool isEmpty() const { return !corrections_ || corrections_->empty(); }
    std::vector<Row> rows() const;

  private:
    std::optional<std::vector<Correction>> corrections_;
};

}  // namespace korvane
