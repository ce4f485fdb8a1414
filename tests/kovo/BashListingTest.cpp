// bash listings as real bash prints them, through the real `kovo import`: a command of several
// lines is one entry of bash's history, and must come back as one row, exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "HistoryRows.h"
#include "ImportOutcomeLine.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

struct Command {
    int64_t start;
    std::string text;
};

// bash's history file as bash writes it with HISTTIMEFORMAT set: each entry after its "#<start>"
// line, the lines of a command of several lines as they are.
const std::map<int64_t, Command> commands{
    {1, {1700000010, "echo \"a\nb\""}},
    // The lines of a here-document can look like listing lines.
    {2, {1700000020, "cat <<X\n1 2 3\n  44 55 zz\nX"}},
    {3, {1700000030, "for i in 1 2; do echo $i; done"}},
    {4, {1700000040, "printf '%s\\n' \\\n  one \\\n  two"}},
    {5, {1700000050, "# a comment"}},
    // A here-document whose lines begin with the numbers of the entries after it.
    {6, {1700000060, "cat > todo <<EOF\n7 apples\n8 pears\nEOF"}},
    {7, {1700000070, "ls -la"}},
    {8, {1700000080, "echo done"}},
};

class BashListingTest : public ::testing::Test {
  protected:
    // What bash prints for the import line's `history` after reading its history file; bash
    // keeps a command of several lines whole only while HISTTIMEFORMAT is set as it reads.
    std::string bashListing() {
        const std::filesystem::path file = container.path() / "bash_history";
        std::ofstream out(file);
        for (const auto& [number, command] : commands) {
            out << "#" << command.start << "\n" << command.text << "\n";
        }
        out.close();
        const auto bash = runProcess(
            {"/usr/bin/bash", "--norc", "-c",
             "set -o history; HISTFILE=\"$1\"; HISTTIMEFORMAT='%s '; history -r; history 1000000",
             "bash", file.string()},
            {.environment = {{"LANG", "C.UTF-8"}}});
        EXPECT_EQ(bash.status, 0) << bash.standardError;
        return bash.standardOutput;
    }

    TemporaryContainer container;
};

}  // namespace

TEST_F(BashListingTest, CommandsOfSeveralLinesComeBackWholeAndOnce) {
    const std::string listing = bashListing();
    ASSERT_NE(listing.find("\n1 2 3\n"), std::string::npos) << listing;

    auto result = runKovo({"import", "--shell", "bash"}, {.standardInput = listing});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(commands.size()));
    std::map<int64_t, Command> stored;
    for (const auto& [id, row] : historyRows()) {
        EXPECT_TRUE(stored.emplace(*row.histId, Command{*row.timestamp, *row.cmd}).second) << row;
    }
    ASSERT_EQ(stored.size(), commands.size());
    for (const auto& [number, command] : commands) {
        EXPECT_EQ(stored.at(number).text, command.text) << number;
        EXPECT_EQ(stored.at(number).start, command.start) << number;
    }

    result = runKovo({"import", "--shell", "bash"}, {.standardInput = listing});
    EXPECT_EQ(result.standardError, importOutcomeLine(0, commands.size()));
}

// `history | grep …` keeps the entries it shows apart, whatever numbers it leaves out.
TEST_F(BashListingTest, AFilteredListingStoresEachEntryItShows) {
    const std::string listing = bashListing();
    std::string filtered;
    for (size_t start = 0; start < listing.size();) {
        const size_t end = std::min(listing.find('\n', start), listing.size()) + 1;
        const std::string line = listing.substr(start, end - start);
        if (line.find("for i") != std::string::npos || line.find("# a") != std::string::npos) {
            filtered += line;
        }
        start = end;
    }
    const auto result = runKovo({"import", "--shell", "bash"}, {.standardInput = filtered});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(2)) << filtered;
    std::map<int64_t, std::string> stored;
    for (const auto& [id, row] : historyRows()) {
        stored.emplace(*row.histId, *row.cmd);
    }
    EXPECT_EQ(stored,
              (std::map<int64_t, std::string>{{3, commands.at(3).text}, {5, commands.at(5).text}}));
}

// Two listings joined (`cat a.txt b.txt`): the numbers of the second start again from 1, and
// each of its entries still opens at its own line.
TEST_F(BashListingTest, ListingsJoinedKeepEveryEntryApart) {
    const std::string listing = bashListing();
    const std::string joined =
        listing + "    1  1700000100 echo second-listing\n    2  1700000110 cat <<X\n3 4\nX\n";
    const auto result = runKovo({"import", "--shell", "bash"}, {.standardInput = joined});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(commands.size() + 2));
    std::map<int64_t, std::string> stored;
    for (const auto& [id, row] : historyRows()) {
        stored.emplace(*row.timestamp, *row.cmd);
    }
    EXPECT_EQ(stored.at(1700000080), "echo done");
    EXPECT_EQ(stored.at(1700000100), "echo second-listing");
    EXPECT_EQ(stored.at(1700000110), "cat <<X\n3 4\nX");
}
