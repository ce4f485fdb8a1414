// zsh listings as real zsh prints them, with and without the exact commands of `$history`
// after them, through the real `kovo import`: every command comes back exactly, and an entry
// that the listing alone stored before is not stored again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HistoryRows.h"
#include "ImportOutcomeLine.h"
#include "KorvaneKit/storage/DataService.h"
#include "kovo/UnkeptStartTimes.h"
#include "kovo/ZshExactCommands.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::string_literals;

namespace {

// The listing alone, as imports read it before, and the listing with the exact commands.
const std::string listingOnly = R"(\history -D -t "%s" -1000000)";
const std::string listingWithExactCommands =
    R"({ \history -D -t "%s" -1000000; \print -rN -- "${(@kv)history}" })";

// The commands whose listing text reads otherwise, then ones that read alike, as many as it
// takes to show the moment zsh read a file without start times. zsh lists the last entry of a
// file it read in a `-c` shell, but leaves it out of `$history`, as it does the running command
// in an interactive shell: that entry comes from the listing.
const std::string typedBackslashN = "printf 'x\\ty\\e[31mred\\n'";
const std::map<int64_t, std::string> commands = [] {
    std::map<int64_t, std::string> all{
        {1, typedBackslashN}, {2, "echo one\necho two"}, {3, "echo a\tb"},
        {4, "echo back\\\\"}, {5, "echo \x1b[0m^["},     {6, "ls -l"},
    };
    for (int64_t number = 7; number <= kovo::readingTimeEntries; ++number) {
        all.emplace(number, "echo filler-" + std::to_string(number));
    }
    return all;
}();
const int64_t entries = static_cast<int64_t>(commands.size());

// zsh's history file of `commands`, with start times (EXTENDED_HISTORY) or without.
std::string historyFile(bool keptTimes) {
    std::string file;
    for (const auto& [number, command] : commands) {
        if (keptTimes) {
            file += ": " + std::to_string(1700000000 + 10 * number) + ":1;";
        }
        // A line break gets a backslash before it, a final backslash a blank after it.
        for (const char c : command) {
            file += c == '\n' ? "\\\n"s : std::string(1, c);
        }
        file += command.ends_with('\\') ? " \n" : "\n";
    }
    return file;
}

class ZshExactCommandsTest : public ::testing::Test {
  protected:
    // What a zsh that read the history file prints for `listing`.
    std::string zshListing(bool keptTimes, const std::string& listing) {
        const std::filesystem::path file = container.path() / "zsh_history";
        std::ofstream(file) << historyFile(keptTimes);
        const auto zsh = runProcess({"/usr/bin/zsh", "-f", "-i", "-c",
                                     std::string(keptTimes ? "setopt extended_history; " : "") +
                                         "HISTSIZE=100; fc -R \"$1\"; " + listing,
                                     "zsh", file.string()},
                                    {.environment = {{"LANG", "C.UTF-8"}}});
        EXPECT_EQ(zsh.status, 0) << zsh.standardError;
        return zsh.standardOutput;
    }

    ProcessResult import(const std::string& listing) {
        return runKovo({"import", "--shell", "zsh"}, {.standardInput = listing});
    }

    // The stored commands by history number; every number once.
    std::map<int64_t, std::string> storedCommands(bool keptTimes) {
        std::map<int64_t, std::string> stored;
        for (const auto& [id, row] : historyRows()) {
            EXPECT_TRUE(stored.emplace(*row.histId, *row.cmd).second) << "twice: " << row;
            EXPECT_EQ(row.timestamp.has_value(), keptTimes) << row;
        }
        return stored;
    }

    TemporaryContainer container;
};

}  // namespace

TEST_F(ZshExactCommandsTest, EveryCommandComesBackExactlyAndOnce) {
    for (const bool keptTimes : {true, false}) {
        SCOPED_TRACE(keptTimes ? "kept start times" : "no start times");
        DataService().execute("DELETE FROM history");
        const std::string listing = zshListing(keptTimes, listingWithExactCommands);
        ASSERT_NE(listing.find('\0'), std::string::npos);
        auto result = import(listing);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardError, importOutcomeLine(entries));
        EXPECT_EQ(storedCommands(keptTimes), commands);

        result = import(listing);
        EXPECT_EQ(result.standardError, importOutcomeLine(0, entries));
    }
}

// Rows that the listing alone stored keep meeting their entries: nothing is stored twice.
TEST_F(ZshExactCommandsTest, EntriesThatTheListingAloneStoredAreNotStoredAgain) {
    for (const bool keptTimes : {true, false}) {
        SCOPED_TRACE(keptTimes ? "kept start times" : "no start times");
        DataService().execute("DELETE FROM history");
        auto result = import(zshListing(keptTimes, listingOnly));
        EXPECT_EQ(result.standardError, importOutcomeLine(entries));
        const std::map<int64_t, std::string> listed = storedCommands(keptTimes);
        // As before: a typed `\n` becomes a line break, a tab stays `\t`.
        EXPECT_EQ(listed.at(1), "printf 'x\\ty\\e[31mred\n'");
        EXPECT_EQ(listed.at(3), "echo a\\tb");

        result = import(zshListing(keptTimes, listingWithExactCommands));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardError, importOutcomeLine(0, entries));
        EXPECT_EQ(storedCommands(keptTimes), listed);
    }
}

TEST_F(ZshExactCommandsTest, TextAfterTheListingThatIsNotNumberedCommandsStoresNothing) {
    const std::string listing = "    1  1700000000  0:00  ls\n";
    for (const std::string& after : {"1\0ls"s,
                                     "1\0ls\0"
                                     "2\0"s,
                                     "1\0ls\0x\0y\0"s, "1\0ls\0\0"s}) {
        const auto result = import(listing + after);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.standardError.rfind("Error: the text after the zsh listing is not", 0), 0u)
            << result.standardError;
        EXPECT_TRUE(historyRows().empty());
    }
    // An empty history: `print -rN` prints a single NUL.
    const auto result = import(listing + "\0"s);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(1));
}

TEST(ZshExactCommands, SplitAtTheLastLineFeedBeforeTheFirstNul) {
    const std::string text = "  1  10  0:00  a\\nb\n  2  11  0:00  c\n2\0c\0001\0a\nb\0001\0x\0"s;
    const kovo::ZshListing split = kovo::splitZshListing(text);
    EXPECT_EQ(split.listing, "  1  10  0:00  a\\nb\n  2  11  0:00  c\n");
    EXPECT_EQ(split.exactCommands.byNumber(),
              (std::vector<kovo::ZshExactCommands::Pair>{{1, "a\nb"}, {2, "c"}}));
    EXPECT_EQ(split.exactCommands.find(2), "c");
    EXPECT_EQ(split.exactCommands.find(3), std::nullopt);
    EXPECT_EQ(kovo::splitZshListing("  1  10  0:00  a\n").listing, "  1  10  0:00  a\n");
    EXPECT_EQ(kovo::splitZshListing("7\0\0"s).exactCommands.find(7), "");
    EXPECT_THROW(kovo::splitZshListing("  1  10  0:00  a\n1\0a"s), kovo::UnreadableExactCommands);
    // Without a number first, a NUL is part of a listing line.
    for (const std::string& text : {"  1  10  0:00  a\0b\n"s, "  1  10  0:00  a\nx\0"s, "\0\0"s}) {
        const kovo::ZshListing plain = kovo::splitZshListing(text);
        EXPECT_EQ(plain.listing, text);
        EXPECT_TRUE(plain.exactCommands.empty());
    }
}
