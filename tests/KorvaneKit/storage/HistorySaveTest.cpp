// Saving one imported record: whether it inserted or changed a row, which lets an import tell
// the entries it stored from those that were there already.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HistoryStoreTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

HistoryItem item(const std::string& cmd, int64_t exitCode) {
    return HistoryItem("a", 1, cmd, dateFromSecondsSince1970(1'700'000'000), "/", "s", "u", "h",
                       exitCode, "/", 1, "zsh");
}

}  // namespace

TEST(HistorySave, TellsWhetherARowWasInsertedOrChanged) {
    TemporaryContainer container;
    InMemoryEnv env;
    TestDataService service{DataService::applicationDatabasePath(), env};
    // The stored text of a secret is its redaction: saving it again changes nothing.
    const std::string secret = "mysql --password=hunter2 db";
    struct Save {
        std::string name;
        HistoryItem item;
        bool changed;
    };
    const std::vector<Save> saves{
        {"new", item("ls", 0), true},
        {"again", item("ls", 0), false},
        {"other exit code", item("ls", 1), true},
        {"redacted command", item(secret, 1), true},
        {"redacted command again", item(secret, 1), false},
    };
    for (const Save& save : saves) {
        EXPECT_EQ(service.saveImportedHistory(save.item).has_value(), save.changed) << save.name;
    }
    ASSERT_NE(firstNumber(service, "SELECT instr(cmd, 'hunter2') FROM history"), -1);
    EXPECT_EQ(firstNumber(service, "SELECT instr(cmd, 'hunter2') FROM history"), 0);

    service.deleteHistory("a");
    EXPECT_FALSE(service.saveImportedHistory(item("ls", 2))) << "a tombstone stays one";
}

// Many commands meet on one identifier: each keeps a row of its own, also when the commands
// are long and differ only in the middle, or differ only in bytes that are not valid UTF-8.
TEST(HistorySave, CommandsMeetingOnOneIdentifierAllKeepTheirRows) {
    TemporaryContainer container;
    InMemoryEnv env;
    TestDataService service{DataService::applicationDatabasePath(), env};
    std::vector<std::string> commands;
    for (int n = 0; n < 12; ++n) {
        commands.push_back(std::string(100, 'x') + std::to_string(n) + std::string(300, 'y'));
        commands.push_back(std::string("\xc2\xc2\xe0") + static_cast<char>('\x80' + n));
    }
    for (int round = 0; round < 2; ++round) {
        for (const std::string& command : commands) {
            service.saveHistory(item(command, 0));
        }
    }
    EXPECT_EQ(firstNumber(service, "SELECT count(*) FROM history"),
              static_cast<int64_t>(commands.size()));
    EXPECT_EQ(firstNumber(service, "SELECT count(DISTINCT cmd) FROM history"),
              static_cast<int64_t>(commands.size()));
}
