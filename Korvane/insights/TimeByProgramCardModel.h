#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "Korvane/insights/CardRecords.h"
#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The "Where the Time Goes" card: a horizontal bar per program of its total running time,
// each annotated with its duration.
class TimeByProgramCardModel : public CardRecords<ProgramTime> {
    Q_DECLARE_TR_FUNCTIONS(TimeByProgramCardModel)

  public:
    // Height of one bar's row, and the chart's extra height.
    static constexpr int rowHeight = 30;
    static constexpr int extraHeight = 8;
    // The scale runs this much past the longest bar, leaving room for its duration.
    static constexpr double scaleHeadroom = 1.3;

    struct Bar {
        QString program;
        double seconds = 0;
        QString duration;  // "1h 2m"
    };

    using CardRecords::CardRecords;

    static QString title();
    static QString subtitle();
    static QString emptyText();

    // The bars in list order, the longest first.
    std::vector<Bar> bars() const;
    // The chart's height: 30 per bar and 8.
    int chartHeight() const;
    // The end of the time scale: 1.3 times the longest total (1.3 without programs).
    double scaleMaximum() const;
};

}  // namespace korvane
