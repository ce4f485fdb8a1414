/*
 * Parses a year-month-day text into the local start of that day. Each success is cached by its
 * text, so days repeated across a query's rows are looked up in the map instead of going through
 * the calendar again.
 */
#include "KorvaneKit/insights/DayParser.h"

#include <string_view>
#include <vector>

#include "KorvaneKit/insights/DecimalInteger.h"

namespace korvane {

std::optional<Date> DayParser::date(const std::string& text) {
    if (const auto cached = cache_.find(text); cached != cache_.end()) {
        return cached->second;
    }
    std::vector<int64_t> numbers;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t dash = rest.find('-');
        const std::string_view piece = rest.substr(0, dash);
        // Every dash splits, so a leading minus cannot mark a negative part. "2024--03-05" gives
        // an empty piece that is skipped, leaving 2024, 3 and 5.
        rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
        if (piece.empty()) {
            continue;
        }
        const auto number = parseDecimalInteger(piece);
        if (!number || numbers.size() == 3) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    if (numbers.size() != 3) {
        return std::nullopt;
    }
    const auto day = calendar_.dateFromComponents(numbers[0], numbers[1], numbers[2]);
    if (day) {
        cache_.emplace(text, *day);
    }
    return day;
}

}  // namespace korvane
