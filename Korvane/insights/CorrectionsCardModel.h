#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "Korvane/insights/CardRecords.h"
#include "KorvaneKit/insights/Correction.h"

namespace korvane {

// The corrections card: a failed command over the command that fixed it, with how often the
// user made that correction.
class CorrectionsCardModel : public CardRecords<Correction> {
    Q_DECLARE_TR_FUNCTIONS(CorrectionsCardModel)

  public:
    // Rows shown before "Show All".
    static constexpr int collapsedCount = 6;

    struct Row {
        QString failed;
        QString fixed;
        QString times;  // "×3"
    };

    using CardRecords::CardRecords;

    static QString title();
    static QString subtitle();
    static QString emptyText();

    std::vector<Row> rows() const;
};

}  // namespace korvane
