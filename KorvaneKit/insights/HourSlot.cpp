/*
 * Converts hour-slot query rows into HourSlot values. Each first cell is split into its day and
 * hour by user-perceived characters, and one DayParser serves all the rows, so each repeated day
 * is parsed only once.
 */
#include "KorvaneKit/insights/HourSlot.h"

#include "KorvaneKit/insights/DayParser.h"
#include "KorvaneKit/insights/DecimalInteger.h"
#include "KorvaneKit/insights/InsightsRowValues.h"
#include "KorvaneKit/insights/UserCharacters.h"

namespace korvane {
namespace {

std::string joined(const std::vector<std::string_view>& characters, size_t from, size_t count) {
    std::string text;
    for (size_t i = from; i < from + count; ++i) {
        text += characters[i];
    }
    return text;
}

}  // namespace

std::vector<HourSlot> HourSlot::parse(const std::vector<std::vector<DatabaseValue>>& rows,
                                      const Calendar& calendar) {
    using namespace insightsRowValues;
    DayParser parser(calendar);
    std::vector<HourSlot> slots;
    slots.reserve(rows.size());
    for (const auto& row : rows) {
        if (row.size() < 5) {
            continue;
        }
        const std::string* text = row[0].textPointer();
        if (text == nullptr) {
            continue;
        }
        // Asking for up to 14 characters and requiring exactly 13 rejects both shorter and longer
        // texts without splitting the whole string. In "2024-03-05 14", characters 0 to 9 are the
        // day and 11 to 12 are the hour.
        const auto characters = userCharacters(*text, 14);
        if (characters.size() != 13) {
            continue;
        }
        const auto hour = parseDecimalInteger(joined(characters, 11, 2));
        if (!hour) {
            continue;
        }
        const auto day = parser.date(joined(characters, 0, 10));
        if (!day) {
            continue;
        }
        slots.push_back(
            {*day, *hour, integer(row[1]), integer(row[2]), integer(row[3]), integer(row[4])});
    }
    return slots;
}

}  // namespace korvane
