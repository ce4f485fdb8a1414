#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "Korvane/insights/CardRecords.h"
#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The new-tools card: the programs first used in the period, one chip each with the program
// word and "Since <date> · ×<runs>".
class NewToolsCardModel : public CardRecords<NewTool> {
    Q_DECLARE_TR_FUNCTIONS(NewToolsCardModel)

  public:
    // The chip layout's spacing.
    static constexpr int spacing = 8;

    struct Chip {
        QString program;
        QString detail;
    };

    using CardRecords::CardRecords;

    static QString title();
    static QString subtitle();
    static QString emptyText();

    // The chips in list order.
    std::vector<Chip> chips() const;
    // "Since Mar 5 · ×7": the first use as the locale writes a short month and a day.
    static QString detail(const NewTool& tool);
};

}  // namespace korvane
