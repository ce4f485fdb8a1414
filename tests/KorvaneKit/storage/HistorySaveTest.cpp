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
