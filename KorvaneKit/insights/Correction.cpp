#include "KorvaneKit/insights/Correction.h"

#include "KorvaneKit/insights/InsightsRowValues.h"

namespace korvane {

std::optional<Correction> Correction::fromRow(InsightsRow row) {
    if (row.size() < 3 || row[0].textPointer() == nullptr || row[1].textPointer() == nullptr) {
        return std::nullopt;
    }
    return Correction{*row[0].textPointer(), *row[1].textPointer(),
                      insightsRowValues::integer(row[2])};
}

}  // namespace korvane
