/*
 * Maps each dashboard card to the text name used in logs and benchmark names; each name is spelled
 * exactly like its enumerator.
 */
#include "KorvaneKit/insights/InsightsCard.h"

namespace korvane {

std::string_view insightsCardName(InsightsCard card) {
    switch (card) {
        case InsightsCard::corrections:
            return "corrections";
        case InsightsCard::programDays:
            return "programDays";
        case InsightsCard::summary:
            return "summary";
        case InsightsCard::hourSlots:
            return "hourSlots";
        case InsightsCard::mostFailed:
            return "mostFailed";
        case InsightsCard::topDirectories:
            return "topDirectories";
        case InsightsCard::timeByProgram:
            return "timeByProgram";
        case InsightsCard::hosts:
            return "hosts";
        case InsightsCard::shells:
            return "shells";
        case InsightsCard::slowest:
            return "slowest";
        case InsightsCard::exitCodes:
            return "exitCodes";
        case InsightsCard::newTools:
            return "newTools";
    }
    // Reached only for a value outside the enumeration, such as one cast from an out-of-range
    // integer; it gives a placeholder instead of falling off the end of a function that must
    // return a value.
    return "?";
}

}  // namespace korvane
