#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kovo/UnkeptStartTimes.h"

using kovo::unkeptStartSecond;

TEST(UnkeptStartTimes, TheSecondTheShellReadItsFileIsFoundOnlyWhereTheListingShowsIt) {
    constexpr int64_t read = 1797000000;
    const struct {
        const char* name;
        std::vector<int64_t> starts;
        std::optional<int64_t> second;
    } cases[] = {
        {"empty", {}, std::nullopt},
        {"every entry read without time", {read, read, read}, read},
        {"then typed in the session", {read, read, read, read + 5, read + 9}, read},
        {"kept times only", {100, 101, 105, 105, 200}, std::nullopt},
        {"one entry alone", {read}, std::nullopt},
        {"first second once", {read, read + 1, read + 1}, std::nullopt},
        {"a later entry before the last at the first second", {read, read + 3, read}, std::nullopt},
        {"without times between kept ones", {100, 200, read, 300, read, read + 4}, read},
        {"a single one between kept ones", {100, 200, read, 300, read + 4}, std::nullopt},
        {"a merge out of order", {100, 300, 200, 400}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(unkeptStartSecond(testCase.starts), testCase.second) << testCase.name;
    }
}
