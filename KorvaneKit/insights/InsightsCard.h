#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace korvane {

// A card of the statistics dashboard that one statement of InsightsQueries fills. The cards
// with the slowest statements come first: a loader that hands them out in this order to
// several connections has them finish close together. newTools stays last (see below).
enum class InsightsCard {
    corrections,
    programDays,
    summary,
    hourSlots,
    mostFailed,
    topDirectories,
    timeByProgram,
    hosts,
    shells,
    slowest,
    exitCodes,
    newTools,
};

// Every card, in the order of the enumeration.
inline constexpr auto allInsightsCards = [] {
    std::array<InsightsCard, static_cast<size_t>(InsightsCard::newTools) + 1> cards{};
    for (size_t index = 0; index < cards.size(); ++index) {
        cards[index] = static_cast<InsightsCard>(index);
    }
    return cards;
}();

// The card's name in logs and benchmark names: the name of its statement in InsightsQueries.
std::string_view insightsCardName(InsightsCard card);

}  // namespace korvane
