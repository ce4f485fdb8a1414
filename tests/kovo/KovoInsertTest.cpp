#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HistoryRows.h"
#include "KorvaneKit/storage/ObjectID.h"
#include "kovo/Environment.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

class KovoInsertTest : public ::testing::Test {
  protected:
    ProcessResult insert(const std::string& line, std::vector<std::string> options,
                         Environment environment = {}) {
        std::vector<std::string> arguments{"insert"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        environment.emplace("PWD", "/home/ann");
        environment.emplace("LOGNAME", "ann");
        environment.emplace("TERM_SESSION_ID", "T1");
        environment.emplace("SHELL", "/bin/zsh");
        return runKovo(arguments, {.standardInput = line, .environment = environment});
    }

    // The rows of `session`, oldest id first.
    std::vector<HistoryRow> sessionRows(const std::string& session = "T1") {
        std::vector<HistoryRow> rows;
        for (const auto& [id, row] : historyRows()) {
            if (row.sessionId == session) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    static std::string id(int64_t start, const std::string& session, int64_t histId) {
        return ObjectID::generate(dateFromSecondsSince1970(double(start)), session, histId,
                                  kovo::hostName());
    }

    TemporaryContainer container;
};

}  // namespace

TEST_F(KovoInsertTest, FirstLineStartsTheSessionAndTheNextStartsWhereItEnded) {
    auto result = insert("  41  1700000000  0:02  ls\n", {}, {{"PWD", "/home/ann/a"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput + result.standardError, "");
    const std::string host = kovo::hostName();
    const HistoryRow start{41,   "",           1700000000,    "/home/ann/a", "T1",      "ann",
                           host, std::nullopt, "/home/ann/a", std::nullopt,  "/bin/zsh"};
    auto rows = historyRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at(id(1700000000, "T1", 41)), start);

    // The same line again is a duplicate of the newest record: nothing changes.
    result = insert("  41  1700000000  0:02  ls\n", {}, {{"PWD", "/elsewhere"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(historyRows(), rows);

    result =
        insert("  42  1700000005  0:03  make\n", {"--exit-code", "2"}, {{"PWD", "/home/ann/b"}});
    EXPECT_EQ(result.status, 0);
    rows = historyRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(id(1700000005, "T1", 42)),
              (HistoryRow{42, "make", 1700000005, "/home/ann/a", "T1", "ann", host, 2,
                          "/home/ann/b", 3, "/bin/zsh"}));
}

TEST_F(KovoInsertTest, DurationsComeFromOptionsBeforeTheLine) {
    struct Case {
        std::string shell;
        std::string line;
        std::vector<std::string> options;
        std::optional<int64_t> elapsed;
    };
    const Case cases[] = {
        {"zsh", "  2  200  1:02:03  a", {}, 3723},
        {"zsh", "  2  200  1:02:03  a", {"--duration-milliseconds", "2999"}, 2},
        {"zsh", "  2  200  1:02:03  a", {"--duration-milliseconds", "-1500"}, -1},
        {"zsh", "  2  200  1:02:03  a", {"--duration-seconds", "7"}, 7},
        {"bash", "  2  200 a", {"--duration-seconds", "7"}, 7},
        {"bash", "  2  200 a", {}, std::nullopt},
        {"fish", "200 a", {"--duration-seconds", "7"}, std::nullopt},
        {"fish", "200 a", {"--duration-milliseconds", "2999"}, 2},
    };
    int session = 0;
    for (const auto& c : cases) {
        const std::string name = "D" + std::to_string(++session);
        std::vector<std::string> options{"--shell", c.shell, "-s", name};
        ASSERT_EQ(insert(c.shell == "fish" ? "100 seed" : "  1  100  0:01  seed", options).status,
                  0);
        options.insert(options.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(insert(c.line, options).status, 0);
        const auto rows = sessionRows(name);
        ASSERT_EQ(rows.size(), 2u) << c.line;
        EXPECT_EQ(rows.back().cmd, "a");
        EXPECT_EQ(rows.back().elapsed, c.elapsed) << c.shell << " " << c.line;
    }
}

TEST_F(KovoInsertTest, FishNumbersRecordsAndComparesCommandAndTime) {
    const std::vector<std::string> fish{"--shell", "/usr/local/bin/fish"};
    ASSERT_EQ(insert("100 ls", fish).status, 0);  // session start, histId 0
    ASSERT_EQ(insert("100 ls", fish).status, 0);  // not a duplicate of the empty start record
    ASSERT_EQ(insert("100 ls", fish).status, 0);  // now it is
    ASSERT_EQ(insert("105 ls", fish).status, 0);  // same command, another time
    const auto rows = sessionRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cmd, "");
    EXPECT_EQ(rows[0].histId, 0);
    EXPECT_EQ(rows[1].cmd, "ls");
    EXPECT_EQ(rows[1].histId, 1);
    EXPECT_EQ(rows[2].histId, 2);
    EXPECT_EQ(rows[2].timestamp, 105);
    EXPECT_EQ(rows[2].shell, "/usr/local/bin/fish");
}

TEST_F(KovoInsertTest, FishStopsAtTheLargestHistId) {
    {
        DataService service;
        service.saveHistory(HistoryItem("ffffffffffffffffffffffff", INT64_MAX, "last",
                                        dateFromSecondsSince1970(100), "/", "T1", "ann", "h",
                                        std::nullopt, "/", std::nullopt, "fish"));
    }
    const auto result = insert("200 next", {"--shell", "fish"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError,
              "kovo could not number the inserted string after hist id 9223372036854775807\n");
    EXPECT_EQ(historyRows().size(), 1u);
}

TEST_F(KovoInsertTest, ExcludeExpressionAppliesToSessionStartAndCommands) {
    {
        DataService service;
        service.saveHistoryExcludeExpression("^$|secret");
    }
    ASSERT_EQ(insert("  1  100  0:01  ls", {}).status, 0);
    EXPECT_TRUE(historyRows().empty());  // "^$" matches the start record's empty command
    {
        DataService service;
        service.saveHistoryExcludeExpression("secret");
    }
    ASSERT_EQ(insert("  1  100  0:01  ls", {}).status, 0);
    ASSERT_EQ(insert("  2  101  0:01  echo secret", {}).status, 0);
    ASSERT_EQ(insert("  3  102  0:01  echo public", {}).status, 0);
    const auto rows = sessionRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].cmd, "echo public");
}

TEST_F(KovoInsertTest, ShellPathChoosesTheFormatAndIsStoredWhole) {
    ASSERT_EQ(insert("  1  100 seed", {"--shell", "/usr/local/bin/bash"}).status, 0);
    ASSERT_EQ(insert("  2  101 make", {"--shell", "/usr/local/bin/bash"}).status, 0);
    const auto rows = sessionRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].cmd, "make");
    EXPECT_EQ(rows[1].shell, "/usr/local/bin/bash");

    const auto result = insert("  3  102 make", {"--shell", "BASH"});  // read as zsh
    EXPECT_EQ(result.standardError, "kovo could not parse inserted string\n");
}

TEST_F(KovoInsertTest, WithoutSessionTheNewestRecordOfAllHistoryDecides) {
    ASSERT_EQ(insert("  1  100 first", {"--shell", "bash", "-s", "other"}).status, 0);
    const auto result =
        insert("  2  200 second", {"--shell", "bash"}, {{"TERM_SESSION_ID", std::nullopt}});
    EXPECT_EQ(result.status, 0);
    const auto rows = sessionRows("");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cmd, "second");  // not a session start: "other" had a record
}

TEST_F(KovoInsertTest, VerboseTracesEachStep) {
    ASSERT_EQ(insert("  1  100  0:01  seed", {}).status, 0);
    auto result = insert("  2  101  0:04  ls\n", {"--verbose", "-u", "u", "--hostname", "h"});
    const std::string block =
        "Inserting:\nid: " + ObjectID::generate(dateFromSecondsSince1970(101), "T1", 2, "h") +
        "\nhistId: 2\ncmd: ls\ntimestamp: 101.0\npwd: /home/ann\nsessionId: "
        "T1\nuser: u\nhost: h\nexitCode: \ntoPwd: /home/ann\nelapsed: "
        "4\nshell: /bin/zsh\n";
    EXPECT_EQ(result.standardOutput,
              "DEBUG: args = [\"insert\", \"--verbose\", \"-u\", \"u\", \"--hostname\", "
              "\"h\"]\n"
              "DEBUG: kovo received input\n"
              "DEBUG: kovo received input:   2  101  0:04  ls\n"
              "DEBUG: parsing input as zsh\n"
              "DEBUG: parsed input as zsh\n"
              "DEBUG: searching duplicate in the database\n"
              "DEBUG: checking if need to exclude the expression\n" +
                  block + "DEBUG: saving history\n");

    result = insert("  3  102 a\"b", {"--verbose", "--shell", "bash"});
    EXPECT_EQ(result.standardOutput.substr(0, result.standardOutput.find("Inserting:")),
              "DEBUG: args = [\"insert\", \"--verbose\", \"--shell\", \"bash\"]\n"
              "DEBUG: kovo received input\n"
              "DEBUG: kovo received input:   3  102 a\"b\n"
              "DEBUG: parsing input as bash\n");
    EXPECT_EQ(result.standardOutput.find("DEBUG: saving"), std::string::npos);
}
