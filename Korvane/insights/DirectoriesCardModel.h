#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "Korvane/insights/CardRecords.h"
#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The busiest-directories card: one row per working directory, the path with the home
// directory as "~" over a bar of its runs against the busiest directory's.
class DirectoriesCardModel : public CardRecords<DirectoryUsage> {
    Q_DECLARE_TR_FUNCTIONS(DirectoriesCardModel)

  public:
    // Rows shown before "Show All".
    static constexpr int collapsedCount = 8;

    struct Row {
        // What the row shows; its tool tip and actions use `path`.
        QString label;
        QString path;
        double fraction = 0;
        QString runs;
    };

    using CardRecords::CardRecords;

    static QString title();
    static QString emptyText();

    // The rows in list order; the fraction is the runs over the largest runs of the list.
    std::vector<Row> rows() const;
};

}  // namespace korvane
