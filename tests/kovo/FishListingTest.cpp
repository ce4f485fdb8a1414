// fish listings as real fish prints them, through the real `kovo import`: fish lists its history
// newest first, so an entry's place in the listing moves with every new command; importing a
// later listing must still store each entry once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "HistoryRows.h"
#include "ImportOutcomeLine.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

class FishListingTest : public ::testing::Test {
  protected:
    // Adds an entry to fish's history file, as fish writes it (a backslash doubled).
    void append(const std::string& command, int64_t when) {
        const std::filesystem::path path = data_.path() / "fish" / "fish_history";
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::app) << "- cmd: " << command << "\n  when: " << when << "\n";
    }

    // What fish prints for the import line's `history`.
    std::string fishListing() {
        const auto fish = runProcess(
            {"/usr/bin/fish", "--no-config", "-c",
             "set fish_history fish; history --null --show-time='%s ' -1000000"},
            {.environment = {{"XDG_DATA_HOME", data_.path().string()}, {"LANG", "C.UTF-8"}}});
        EXPECT_EQ(fish.status, 0) << fish.standardError;
        return fish.standardOutput;
    }

    ProcessResult import(const std::string& listing) {
        return runKovo({"import", "--shell", "fish"}, {.standardInput = listing});
    }

    // The stored commands with their start times.
    std::multiset<std::pair<std::string, int64_t>> stored() {
        std::multiset<std::pair<std::string, int64_t>> commands;
        for (const auto& [id, row] : historyRows()) {
            if (row.cmd) {  // not a tombstone
                commands.emplace(*row.cmd, *row.timestamp);
            }
        }
        return commands;
    }

    TemporaryDirectory data_;
    TemporaryContainer container;
};

}  // namespace

TEST_F(FishListingTest, ALaterListingStoresOnlyTheNewEntries) {
    append("echo one", 1700000010);
    append("echo a\\\\nb", 1700000020);
    append("ls", 1700000020);
    const std::string first = fishListing();
    ASSERT_EQ(import(first).standardError, importOutcomeLine(3));

    // Newer commands, one of them an older command run again: fish lists it once, at its
    // newer start.
    append("pwd", 1700000030);
    append("echo one", 1700000040);
    auto result = import(fishListing());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(2, 2));
    EXPECT_EQ(stored(), (std::multiset<std::pair<std::string, int64_t>>{{"echo one", 1700000010},
                                                                        {"echo a\\nb", 1700000020},
                                                                        {"ls", 1700000020},
                                                                        {"pwd", 1700000030},
                                                                        {"echo one", 1700000040}}));

    result = import(first);
    EXPECT_EQ(result.standardError, importOutcomeLine(0, 3));
    EXPECT_EQ(stored().size(), 5u);
}

// fish lists an entry at another place after every new command; a deleted one stays deleted.
TEST_F(FishListingTest, ADeletedEntryStaysDeletedAfterNewCommands) {
    append("echo one", 1700000010);
    append("mysql -u root -pS3cret shop", 1700000020);
    append("ls", 1700000030);
    ASSERT_EQ(import(fishListing()).standardError, importOutcomeLine(3));
    const auto secret =
        DataService().execute("SELECT id FROM history WHERE cmd LIKE 'mysql %'").rows;
    ASSERT_EQ(secret.size(), 1u);
    DataService().deleteHistory(*secret[0][0].text());

    append("pwd", 1700000040);
    const auto result = import(fishListing());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(1, 3));
    EXPECT_EQ(stored(), (std::multiset<std::pair<std::string, int64_t>>{
                            {"echo one", 1700000010}, {"ls", 1700000030}, {"pwd", 1700000040}}));
}
