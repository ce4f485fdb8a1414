// The triggers that run for every history row written build no table of their own: SQLite
// allocates and frees such a table's page cache each time a trigger runs, and with the freed
// memory at the top of the heap glibc gave it back to the system and asked for it again row
// after row, so that an import of a few thousand rows took several times longer per row than
// one of many thousands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Schema.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// The tables that the trigger programs of `sql` build, by trigger, as EXPLAIN lists those
// programs after the statement's own.
std::vector<std::string> tablesBuiltByTriggers(DataService& service, const std::string& sql) {
    const DatabaseResult program = service.execute("EXPLAIN " + sql);
    std::vector<std::string> built;
    std::string trigger;
    for (const auto& row : program.rows) {
        const std::string opcode = row.at(1).text().value_or("");
        const std::string p4 = row.at(5).text().value_or("");
        if (opcode == "Init") {
            trigger = p4.starts_with("-- TRIGGER ") ? p4.substr(11) : "";
        } else if (opcode == "OpenEphemeral" && !trigger.empty()) {
            built.push_back(trigger);
        }
    }
    return built;
}

const char* const writes[] = {
    "INSERT INTO history (id, cmd, \"timestamp\", exitCode) VALUES ('a', 'ls', 1700000000, 1)",
    "UPDATE history SET cmd = NULL, \"timestamp\" = NULL, exitCode = NULL, deleted = 1 WHERE "
    "id = 'a'",
    "DELETE FROM history WHERE id = 'a'",
};

}  // namespace

TEST(HistoryTriggers, NoRowWrittenBuildsATableInATrigger) {
    TemporaryContainer container;
    DataService service;
    for (const char* sql : writes) {
        EXPECT_EQ(tablesBuiltByTriggers(service, sql), std::vector<std::string>{}) << sql;
    }
}

// Files whose quarter triggers test exit codes with IN lists get the current ones.
TEST(HistoryTriggers, EarlierQuarterTriggersAreReplacedOnOpening) {
    TemporaryContainer container;
    {
        DataService earlier;
        std::string trigger(schema::createHistoryQuarterInsertTrigger);
        const std::string interrupted =
            "(new.exitCode = 130 OR new.exitCode = 141 OR new.exitCode = 146)";
        for (size_t at; (at = trigger.find(interrupted)) != std::string::npos;) {
            trigger.replace(at, interrupted.size(), "new.exitCode IN (130, 141, 146)");
        }
        earlier.execute("DROP TRIGGER history_quarter_ai");
        earlier.execute(trigger);
        ASSERT_FALSE(tablesBuiltByTriggers(earlier, writes[0]).empty());
    }
    DataService service;
    EXPECT_EQ(tablesBuiltByTriggers(service, writes[0]), std::vector<std::string>{});
    service.execute(writes[0]);
    const auto counts = service.execute(
        "SELECT runs, withExit, failed, interrupted FROM "
        "history_quarter WHERE quarter = 1700000000 / 900");
    ASSERT_EQ(counts.rows.size(), 1u);
    EXPECT_EQ(counts.rows[0][0].number(), 1);
    EXPECT_EQ(counts.rows[0][1].number(), 1);
    EXPECT_EQ(counts.rows[0][2].number(), 1);
    EXPECT_EQ(counts.rows[0][3].number(), 0);
}
