/*
 * Stores history rows through a test-owned DataService in a temporary container, then searches
 * them with a SearchIntent that gets its own DataService from a factory. The tests check that
 * results come newest first with each distinct command once, that the limit is clamped to 1
 * through 100, and that blank queries list recent commands. They also check that tombstones stay
 * out and that an opening failure is kept and rethrown without opening again.
 */
#include "KorvaneSearchProvider/SearchIntent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/HistoryRow.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
namespace fs = std::filesystem;

namespace {

// A history in a temporary container and an intent over its own data service, as the
// provider process has it.
class SearchIntentTest : public ::testing::Test {
  protected:
    // Stores `commands` oldest first, as rows "id-000", "id-001", ...
    void store(const std::vector<std::string>& commands) {
        for (const std::string& command : commands) {
            StoredRow row;
            row.id = rowId(next_++);
            row.cmd = command;
            insertRow(service_, row);
        }
    }

    // Pads the number to three digits, so 7 gives "id-007" and 42 gives "id-042".
    static std::string rowId(int number) {
        std::string digits = std::to_string(number);
        return "id-" + std::string(3 - digits.size(), '0') + digits;
    }

    // Declared before service_ because members are built in declaration order, and DataService
    // opens its database in the container: a folder at container.databasePath() makes its
    // constructor throw.
    TemporaryContainer container_;
    DataService service_;
    // The intent gets its DataService from this factory rather than sharing service_, so searches
    // read through a service other than the one that wrote the rows.
    SearchIntent intent_{[] { return std::make_unique<DataService>(); }};
    int next_ = 0;
};

TEST_F(SearchIntentTest, LimitIsClampedToOneAndAHundred) {
    std::vector<std::string> commands;
    for (int i = 0; i < 120; ++i) {
        commands.push_back("echo " + std::to_string(i));
    }
    store(commands);
    const struct {
        int64_t limit;
        size_t searched;
    } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {25, 25}, {100, 100}, {500, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(intent_.perform("echo", c.limit).size(), c.searched) << "limit " << c.limit;
    }
}

TEST_F(SearchIntentTest, TwentyFiveDistinctMatchesComeNewestFirstWithoutHighlights) {
    std::vector<std::string> commands;
    std::vector<std::string> newestFirst;
    for (int i = 0; i < 25; ++i) {
        commands.push_back("git commit -m 'change " + std::to_string(i) + "'");
        commands.push_back("ls -l " + std::to_string(i));
        // commands[size - 2] is the commit just pushed; inserting it at the front leaves the
        // commits newest first, and the interleaved "ls" rows never match "git".
        newestFirst.insert(newestFirst.begin(), commands[commands.size() - 2]);
    }
    store(commands);
    const auto found = intent_.perform("git", 25);
    EXPECT_EQ(found, newestFirst);
    EXPECT_EQ(SearchIntent::sentence(found.size()), "Here are the 25 latest matching commands.");
}

TEST_F(SearchIntentTest, ARepeatedCommandComesOnceAtItsNewestRun) {
    // Rows id-000 to id-005: "make test" last ran as id-005 and "make install" as id-004, which
    // gives both the order and the ids found.
    store({"make test", "make install", "make test", "cd src", "make install", "make test"});
    EXPECT_EQ(intent_.perform("make", 10), (std::vector<std::string>{"make test", "make install"}));
    const auto found = intent_.findCommands("make", 10);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (FoundCommand{"id-005", "make test"}));
    EXPECT_EQ(found[1], (FoundCommand{"id-004", "make install"}));
}

TEST_F(SearchIntentTest, ABlankQueryListsTheNewestDistinctCommands) {
    store({"ls", "pwd", "ls", "whoami", "uname -a"});
    // Whitespace alone counts as blank; "ls" last ran as id-002, older than "whoami" at id-003, so
    // it comes third.
    for (const std::string query : {"", "  \t\n "}) {
        EXPECT_EQ(intent_.perform(query, 3),
                  (std::vector<std::string>{"uname -a", "whoami", "ls"}));
    }
}

TEST_F(SearchIntentTest, ATombstoneIsNeverListed) {
    store({"git log", "git status"});
    // The tombstone is left out even from the blank listing, while a failed run (exit code 1) is
    // listed like any other.
    insertRow(service_, tombstoneOf("id-900", "ck-1"));
    StoredRow failed;
    failed.id = "id-901";
    failed.cmd = "git push";
    failed.exitCode = 1;
    insertRow(service_, failed);
    EXPECT_EQ(intent_.perform("", 10),
              (std::vector<std::string>{"git push", "git status", "git log"}));
    EXPECT_EQ(intent_.perform("git", 10),
              (std::vector<std::string>{"git push", "git status", "git log"}));
}

TEST_F(SearchIntentTest, StoredMarkerWordsAreAnsweredAsStored) {
    const std::string command = "echo KORVANE_HIGHLIGHT_START not a match KORVANE_HIGHLIGHT_END";
    store({command});
    // The stored marker words come back unchanged for both a matching and a blank query.
    EXPECT_EQ(intent_.perform("echo", 10), (std::vector<std::string>{command}));
    EXPECT_EQ(intent_.perform("", 10), (std::vector<std::string>{command}));
}

TEST_F(SearchIntentTest, TheSentenceCountsTheCommands) {
    EXPECT_EQ(SearchIntent::sentence(0), "No matching commands found.");
    EXPECT_EQ(SearchIntent::sentence(1), "Here is the latest matching command.");
    EXPECT_EQ(SearchIntent::sentence(2), "Here are the 2 latest matching commands.");
    EXPECT_EQ(SearchIntent::sentence(100), "Here are the 100 latest matching commands.");
}

TEST(SearchIntent, ADatabaseThatCannotBeOpenedKeepsFailingWithTheFirstError) {
    TemporaryContainer container;
    // A folder where the database file belongs: the file cannot be opened.
    fs::create_directories(container.databasePath());
    int openings = 0;
    SearchIntent intent([&] {
        ++openings;
        return std::make_unique<DataService>();
    });
    std::string firstError;
    try {
        intent.perform("ls", 10);
        FAIL() << "the search did not fail";
    } catch (const std::exception& error) {
        firstError = error.what();
    }
    EXPECT_FALSE(firstError.empty());

    // With the cause removed the database could be opened now, but the intent keeps its error.
    fs::remove(container.databasePath());
    // Opening a fresh DataService succeeds here, which shows the cause is gone before the intent
    // is tried again.
    DataService{}.execute("SELECT 1");
    for (int i = 0; i < 2; ++i) {
        try {
            intent.perform("ls", 10);
            ADD_FAILURE() << "the search did not fail";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), firstError);
        }
    }
    // The factory ran once: the failed intent rethrows its first error rather than opening again.
    EXPECT_EQ(openings, 1);
}

}  // namespace
