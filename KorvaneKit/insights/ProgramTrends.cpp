#include "KorvaneKit/insights/ProgramTrends.h"

#include "KorvaneKit/insights/DayParser.h"
#include "KorvaneKit/insights/InsightsRowValues.h"

namespace korvane {

std::vector<ProgramTrends::Entry> ProgramTrends::parse(
    const std::vector<std::vector<DatabaseValue>>& rows, const Calendar& calendar) {
    DayParser parser(calendar);
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        if (row.size() < 3) {
            continue;
        }
        const std::string* program = row[0].textPointer();
        const std::string* dayText = row[1].textPointer();
        if (program == nullptr || dayText == nullptr) {
            continue;
        }
        const auto day = parser.date(*dayText);
        if (!day) {
            continue;
        }
        entries.push_back({*program, *day, insightsRowValues::integer(row[2])});
    }
    return entries;
}

}  // namespace korvane
