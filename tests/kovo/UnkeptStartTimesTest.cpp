/*
 * Table tests for unkeptStartSecond, which looks at the start seconds of history entries in
 * listing order, and for latestRunsListedInOrder, which compares a group of listed commands with
 * this machine's latest runs. The helpers listed and times build the start lists. Most
 * unkeptStartSecond cases sit right around readingTimeEntries: only a long enough run of entries
 * sharing one first second yields that second.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "kovo/UnkeptStartTimes.h"

using kovo::latestRunsListedInOrder;
using kovo::readingTimeEntries;
using kovo::unkeptStartSecond;

namespace {

// The pieces one after the other.
std::vector<int64_t> listed(std::initializer_list<std::vector<int64_t>> pieces) {
    // The pieces in the order given, with nothing dropped or merged.
    std::vector<int64_t> starts;
    for (const auto& piece : pieces) {
        starts.insert(starts.end(), piece.begin(), piece.end());
    }
    return starts;
}

std::vector<int64_t> times(int64_t second, std::ptrdiff_t count) {
    // count copies of second, standing for entries that were all read within that one second.
    return std::vector<int64_t>(static_cast<size_t>(count), second);
}

}  // namespace

TEST(UnkeptStartTimes, TheSecondTheShellReadItsFileIsFoundOnlyWhereTheListingShowsIt) {
    constexpr int64_t read = 1797000000;
    // many entries at one second are the fewest that count. "just too few read" has many - 1 of
    // them and yields nothing, while "every entry read without time" has many and yields read.
    const std::ptrdiff_t many = readingTimeEntries;
    const struct {
        const char* name;
        std::vector<int64_t> starts;
        std::optional<int64_t> second;
    } cases[] = {
        {"empty", {}, std::nullopt},
        {"every entry read without time", times(read, many), read},
        {"then typed in the session", listed({times(read, many), {read + 5, read + 9}}), read},
        {"kept times only", {100, 101, 105, 105, 200}, std::nullopt},
        {"one entry alone", {read}, std::nullopt},
        {"first second once", listed({{read}, times(read + 1, many)}), std::nullopt},
        {"a later entry before the last at the first second",
         listed({times(read, many - 1), {read + 3, read}}), std::nullopt},
        {"without times between kept ones",
         listed({{100, 200}, times(read, many - 1), {300, read, read + 4}}), read},
        {"a single one between kept ones", {100, 200, read, 300, read + 4}, std::nullopt},
        {"a merge out of order", {100, 300, 200, 400}, std::nullopt},
        // Commands pasted or typed together in one second keep it.
        {"two at the first second", {read, read, read + 100}, std::nullopt},
        {"three at the first second", {read, read, read, read + 100}, std::nullopt},
        {"just too few read", times(read, many - 1), std::nullopt},
        // Sessions appending to one file in turns list their runs out of order.
        {"sessions appended in turns", {600, 700, 700, 650, 800}, std::nullopt},
    };
    // In "without times between kept ones", read appears many times in all (many - 1 in the block
    // plus one after 300) and is found. In "a later entry before the last at the first second" it
    // also appears many times, but read + 3 comes before the last one, and nothing is found.
    for (const auto& testCase : cases) {
        EXPECT_EQ(unkeptStartSecond(testCase.starts), testCase.second) << testCase.name;
    }
}

TEST(UnkeptStartTimes, TheLatestRunsAreCountedAsFarAsTheGroupListsThemInOrder) {
    using Commands = std::vector<std::string>;
    const struct {
        const char* name;
        Commands group;        // in listing order
        Commands latestFirst;  // this machine's runs before the group's second
        // Walking latestFirst from the newest run, each run must match a group command earlier
        // than the previous match. Unmatched group commands are passed over, and the count stops
        // at the first run that fails. Repeated runs next to each other count once: r2, ls, ls, r1
        // against r1, ls, r2 gives 3.
        std::ptrdiff_t counted;
    } cases[] = {
        {"no runs", {"ls", "make"}, {}, 0},
        {"one command run before", {"git status"}, {"git status"}, 1},
        {"the file's last runs, then older entries never stored",
         {"o1", "o2", "r1", "r2", "r3", "exit"},
         {"r3", "r2", "r1"},
         3},
        {"a deleted run's entry passed over", {"r1", "gone", "r2"}, {"r2", "r1"}, 2},
        {"stops at a run the group does not list", {"r1", "r2", "r3"}, {"r3", "other", "r2"}, 1},
        {"out of order", {"r2", "r1"}, {"r2", "r1"}, 1},
        {"a repeat kept as one entry", {"r1", "ls", "r2"}, {"r2", "ls", "ls", "r1"}, 3},
        {"a repeat is not counted", {"ls"}, {"ls", "ls"}, 1},
        {"the same command twice in the group", {"ls", "make", "ls"}, {"ls", "make", "ls"}, 3},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(latestRunsListedInOrder(testCase.group, testCase.latestFirst), testCase.counted)
            << testCase.name;
    }
}
