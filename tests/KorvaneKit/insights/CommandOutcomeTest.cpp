/*
 * Pins how CommandOutcome sorts an optional exit code into succeeded, failed, interrupted or
 * unknown. It also pins the legend order and titles, and the SQL list of interrupt codes, which
 * must match interruptedExitCodes. It checks that outcomes hash and compare by their case, and it
 * pins ExitCodes' text meaning for each code, including codes that have none.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "KorvaneKit/insights/CommandOutcome.h"
#include "KorvaneKit/insights/ExitCodes.h"

using namespace korvane;

TEST(CommandOutcome, ClassifiesExitCodes) {
    // Only 130, 141 and 146 count as interrupted. Their neighbours 129 and 131, negative codes and
    // the smallest int64_t are failures. Only a missing code is unknown.
    const std::pair<std::optional<int64_t>, CommandOutcome::Case> cases[] = {
        {std::nullopt, CommandOutcome::unknown},
        {0, CommandOutcome::succeeded},
        {130, CommandOutcome::interrupted},
        {141, CommandOutcome::interrupted},
        {146, CommandOutcome::interrupted},
        {1, CommandOutcome::failed},
        {-1, CommandOutcome::failed},
        {129, CommandOutcome::failed},
        {131, CommandOutcome::failed},
        {255, CommandOutcome::failed},
        {std::numeric_limits<int64_t>::min(), CommandOutcome::failed},
    };
    for (const auto& [code, outcome] : cases) {
        // The value_or(-999) exists only to label the missing-code row in failure output.
        EXPECT_EQ(CommandOutcome(code), outcome) << code.value_or(-999);
    }
}

TEST(CommandOutcome, LegendAndSqlList) {
    EXPECT_EQ(CommandOutcome::allCases,
              (std::array{CommandOutcome::succeeded, CommandOutcome::failed,
                          CommandOutcome::interrupted, CommandOutcome::unknown}));
    const std::string titles[] = {"Succeeded", "Failed", "Interrupted", "No exit code"};
    // titles is indexed in the same order as allCases, so reordering one without the other fails
    // here.
    for (size_t i = 0; i < CommandOutcome::allCases.size(); ++i) {
        EXPECT_EQ(CommandOutcome(CommandOutcome::allCases[i]).title(), titles[i]);
    }
    EXPECT_EQ(CommandOutcome::interruptedSQLList, "(130, 141, 146)");
    std::string list = "(";
    // Rebuilds the list from interruptedExitCodes, in their order, so the constant SQL text cannot
    // drift from the codes.
    for (const int64_t code : CommandOutcome::interruptedExitCodes) {
        list += (list.size() > 1 ? ", " : "") + std::to_string(code);
    }
    EXPECT_EQ(list + ")", CommandOutcome::interruptedSQLList);
    // CommandOutcome::failed and the outcome made from exit code 2 are equal and hash alike, so
    // the set holds two elements, not three.
    const std::unordered_set<CommandOutcome> outcomes = {
        CommandOutcome::failed, CommandOutcome(std::optional<int64_t>(2)), CommandOutcome::unknown};
    EXPECT_EQ(outcomes.size(), 2u);
}

TEST(ExitCodes, Meanings) {
    // The 129, 131 and 192 rows show that codes from 129 to 192 read as "Signal n", with n the
    // code minus 128, unless a code has its own name. Codes from 193 up, 0, negatives, 3, 63, 65
    // and 125 have no meaning. Both 2 and 64 read as "Usage error".
    const std::pair<int64_t, std::optional<std::string>> cases[] = {
        {0, std::nullopt},
        {-1, std::nullopt},
        {1, "General error"},
        {2, "Usage error"},
        {3, std::nullopt},
        {63, std::nullopt},
        {64, "Usage error"},
        {65, std::nullopt},
        {125, std::nullopt},
        {126, "Not executable"},
        {127, "Command not found"},
        {128, "Fatal error"},
        {129, "Signal 1"},
        {130, "Interrupted (\u2303C)"},
        {131, "Signal 3"},
        {137, "Killed"},
        {141, "Broken pipe"},
        {143, "Terminated"},
        {146, "Suspended (\u2303Z)"},
        {192, "Signal 64"},
        {193, std::nullopt},
        {255, std::nullopt},
        {std::numeric_limits<int64_t>::max(), std::nullopt},
    };
    for (const auto& [code, meaning] : cases) {
        EXPECT_EQ(ExitCodes::meaning(code), meaning) << code;
    }
    EXPECT_EQ(*ExitCodes::meaning(130),
              "Interrupted (\xE2\x8C\x83"
              "C)");
}
