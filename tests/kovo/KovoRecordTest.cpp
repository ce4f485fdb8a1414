#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "KorvaneKit/platform/Notify.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/ObjectID.h"
#include "support/Process.h"
#include "support/RedactionCases.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// A recording run as the shell hooks start it, in a temporary container with a known
// environment.
class KovoRecordTest : public ::testing::Test {
  protected:
    ProcessResult record(const std::string& command, std::vector<std::string> options,
                         std::map<std::string, std::optional<std::string>> environment = {}) {
        std::vector<std::string> arguments{"record"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        environment.emplace("PWD", "/home/ann/src");
        environment.emplace("LOGNAME", "ann");
        environment.emplace("USER", "ann-user");
        return runKovo(arguments, {.standardInput = command, .environment = environment});
    }

    std::vector<std::vector<DatabaseValue>> rows(
        const std::string& sql = "SELECT * FROM history ORDER BY rowid") {
        DataService service;
        return service.execute(sql).rows;
    }

    TemporaryContainer container;
};

const std::vector<std::string> hookOptions{
    "--shell",       "zsh",  "--session",   "S1", "--number", "7",  "--start",  "1700000000.25",
    "--duration-ms", "1999", "--exit-code", "2",  "--pwd",    "/a", "--to-pwd", "/b",
    "--username",    "u",    "--hostname",  "h"};

}  // namespace

TEST_F(KovoRecordTest, StoresTheCommandWithItsContext) {
    const auto result = record("git status\n\n", hookOptions);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    const auto& row = stored.front();
    EXPECT_EQ(row[0].text(),
              ObjectID::generate(dateFromSecondsSince1970(1700000000), "S1", 7, "h"));
    EXPECT_EQ(row[1].number(), 7);
    EXPECT_EQ(row[2].text(), "git status");
    EXPECT_EQ(row[3].number(), 1700000000);
    EXPECT_EQ(row[4].text(), "/a");
    EXPECT_EQ(row[5].text(), "S1");
    EXPECT_EQ(row[6].text(), "u");
    EXPECT_EQ(row[7].text(), "h");
    EXPECT_EQ(row[8].number(), 2);
    EXPECT_EQ(row[9].text(), "/b");
    EXPECT_EQ(row[10].number(), 1);
    EXPECT_EQ(row[11].text(), "zsh");
    EXPECT_TRUE(row[12].isNull());
    EXPECT_TRUE(row[13].isNull());
    EXPECT_EQ(row[14].number(), 0);
}

TEST_F(KovoRecordTest, FillsMissingContextFromTheEnvironment) {
    const auto before =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_EQ(
        record("  ls  ", {"--shell", "bash", "--session", "S", "--duration-ms", "3000"}).status, 0);
    ASSERT_EQ(
        record("pwd", {"--shell", "bash", "--session", "S", "--to-pwd", "/t", "--hostname", ""},
               {{"LOGNAME", ""}})
            .status,
        0);
    ASSERT_EQ(record("id", {"--shell", "bash", "--session", "S"},
                     {{"LOGNAME", std::nullopt}, {"PWD", std::nullopt}})
                  .status,
              0);
    const auto stored = rows(
        "SELECT cmd, histId, timestamp, pwd, toPwd, user, host, exitCode, elapsed FROM history "
        "ORDER BY rowid");
    ASSERT_EQ(stored.size(), 3u);
    // Blanks around a command are part of it; the start is now minus the duration.
    EXPECT_EQ(stored[0][0].text(), "  ls  ");
    EXPECT_EQ(stored[0][1].number(), 0);
    EXPECT_NEAR(static_cast<double>(*stored[0][2].number()), before - 3, 2);
    EXPECT_EQ(stored[0][3].text(), "/home/ann/src");
    EXPECT_EQ(stored[0][4].text(), "/home/ann/src");
    EXPECT_EQ(stored[0][5].text(), "ann");
    EXPECT_FALSE(stored[0][6].text()->empty());
    EXPECT_TRUE(stored[0][7].isNull());
    EXPECT_EQ(stored[0][8].number(), 3);
    // --to-pwd stands for both directories; an empty LOGNAME counts as unset, while an empty
    // --hostname is used as given.
    EXPECT_EQ(stored[1][3].text(), "/t");
    EXPECT_EQ(stored[1][4].text(), "/t");
    EXPECT_EQ(stored[1][5].text(), "ann-user");
    EXPECT_EQ(stored[1][6].text(), "");
    EXPECT_TRUE(stored[1][8].isNull());
    // Without LOGNAME the user comes from USER; without PWD the directories are empty.
    EXPECT_EQ(stored[2][5].text(), "ann-user");
    EXPECT_EQ(stored[2][3].text(), "");
    EXPECT_EQ(stored[2][4].text(), "");
}

// bash sets neither LOGNAME nor USER, and its hook then passes an empty --username; the row
// still names the account that ran the command.
TEST_F(KovoRecordTest, UserFallsBackToTheAccountWhenNoNameIsGiven) {
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const std::string accountName = account->pw_name;
    const std::optional<std::string> unset;
    struct UserCase {
        std::string name;
        std::vector<std::string> arguments;
        std::string input;
        std::optional<std::string> logname;
        std::optional<std::string> user;
        std::string stored;
    };
    const std::vector<std::string> recordBash{"record", "--shell", "bash", "--session", "S"};
    auto withName = [&](const std::string& name) {
        auto arguments = recordBash;
        arguments.insert(arguments.end(), {"--username", name});
        return arguments;
    };
    const std::vector<UserCase> cases{
        {"bash hook without either variable", withName(""), "ls", unset, unset, accountName},
        {"record without either variable", recordBash, "ls", unset, unset, accountName},
        {"record with both variables empty", recordBash, "ls", "", "", accountName},
        {"empty LOGNAME", recordBash, "ls", "", "u", "u"},
        {"empty --username", withName(""), "ls", "l", "u", "l"},
        {"--username", withName("n"), "ls", "l", "u", "n"},
        {"insert without either variable",
         {"insert", "-s", "S"},
         "  9  1700000000  0:01  ls",
         unset,
         unset,
         accountName},
        {"import with both variables empty",
         {"import", "--shell", "bash"},
         "  1  1700000000 ls\n",
         "",
         "",
         accountName},
    };
    for (const UserCase& run : cases) {
        SCOPED_TRACE(run.name);
        TemporaryContainer scratch;
        const auto result =
            runKovo(run.arguments, {.standardInput = run.input,
                                    .environment = {{"LOGNAME", run.logname}, {"USER", run.user}}});
        EXPECT_EQ(result.status, 0) << result.standardError;
        const auto stored = DataService().execute("SELECT user FROM history").rows;
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0][0].text(), run.stored);
    }
}

TEST_F(KovoRecordTest, SameIdentifierUpdatesItsOwnCommandKeepsOthersAndNeverATombstone) {
    auto options = hookOptions;
    ASSERT_EQ(record("first", options).status, 0);
    const std::string firstID = *rows("SELECT id FROM history")[0][0].text();
    options[7] = "1700000000.75";
    options[11] = "3";  // exit code
    ASSERT_EQ(record("first", options).status, 0);
    auto stored = rows("SELECT id, cmd, exitCode FROM history ORDER BY id");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][2].number(), 3);

    // Another command on the same identifier stays beside it, and meets its own row again.
    ASSERT_EQ(record("second", options).status, 0);
    ASSERT_EQ(record("second", options).status, 0);
    stored = rows("SELECT id, cmd FROM history ORDER BY id");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0][0].text(), firstID);
    EXPECT_EQ(stored[0][1].text(), "first");
    EXPECT_EQ(stored[1][0].text(), DataService().derivedHistoryID(firstID, "second"));
    EXPECT_EQ(stored[1][1].text(), "second");

    DataService().execute("UPDATE history SET cmd = NULL, deleted = 1");
    for (const char* command : {"third", "first", "second"}) {
        ASSERT_EQ(record(command, options).status, 0);
    }
    stored = rows("SELECT cmd, deleted FROM history");
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& row : stored) {
        EXPECT_TRUE(row[0].isNull());
        EXPECT_EQ(row[1].number(), 1);
    }
}

TEST_F(KovoRecordTest, CommandsWithoutNumbersInOneSecondAreAllKept) {
    const std::vector<std::string> options{"--shell", "bash",    "--session",
                                           "N",       "--start", "1700000000.5"};
    for (const char* command : {"make", "make test", "make install"}) {
        ASSERT_EQ(record(command, options).status, 0);
    }
    const auto stored = rows("SELECT cmd FROM history ORDER BY cmd");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0][0].text(), "make");
    EXPECT_EQ(stored[1][0].text(), "make install");
    EXPECT_EQ(stored[2][0].text(), "make test");
}

TEST_F(KovoRecordTest, RedactsSecretsUnlessTheSettingIsZero) {
    const std::string secret = "mysql -u root -phunter2 db";
    const std::pair<std::optional<int64_t>, bool> cases[] = {
        {std::nullopt, true}, {0, false}, {1, true}, {-1, true}};
    int number = 0;
    for (const auto& [setting, redacted] : cases) {
        {
            DataService service;
            service.execute("DELETE FROM settings WHERE key = 'redact-secrets'");
            if (setting) {
                service.saveSettingNumber("redact-secrets", *setting);
            }
        }
        ASSERT_EQ(record(secret,
                         {"--shell", "zsh", "--session", "R", "--number", std::to_string(++number)})
                      .status,
                  0);
        const auto stored =
            rows("SELECT cmd FROM history WHERE histId = " + std::to_string(number));
        ASSERT_EQ(stored.size(), 1u);
        const std::string text = *stored[0][0].text();
        EXPECT_EQ(text.find("hunter2") == std::string::npos, redacted) << text;
    }
}

TEST_F(KovoRecordTest, RedactionKeepsTheCommandAroundTheSecret) {
    const std::string token = "ghp_aB3dE5fG7hI9jK1lM3nO5pQ7rS9tU1vW3xY5";
    const std::string redacted = "\u2039redacted\u203A";
    const std::pair<std::string, std::string> cases[] = {
        {"export GITHUB_TOKEN=" + token + "; echo tok",
         "export GITHUB_TOKEN=" + redacted + "; echo tok"},
        {"curl -H \"Authorization: Bearer abc.def.ghi\" https://x",
         "curl -H \"Authorization: Bearer " + redacted + "\" https://x"},
    };
    int number = 0;
    for (const auto& [command, stored] : cases) {
        for (const std::string shell : {"zsh", "bash"}) {
            ASSERT_EQ(record(command + "\n", {"--shell", shell, "--session", "K", "--number",
                                              std::to_string(++number)})
                          .status,
                      0);
            const auto row =
                rows("SELECT cmd FROM history WHERE histId = " + std::to_string(number));
            ASSERT_EQ(row.size(), 1u);
            EXPECT_EQ(*row[0][0].text(), stored) << shell;
        }
    }
}

TEST_F(KovoRecordTest, HidesSecretsInEveryShellsSyntaxAndKeepsLookAlikesAsTyped) {
    int number = 0;
    for (const auto& [command, stored] : shellSyntaxRedactionCases()) {
        ASSERT_EQ(record(command + "\n", {"--shell", "fish", "--session", "F", "--number",
                                          std::to_string(++number)})
                      .status,
                  0);
        const auto row = rows("SELECT cmd FROM history WHERE histId = " + std::to_string(number));
        ASSERT_EQ(row.size(), 1u) << command;
        EXPECT_EQ(*row[0][0].text(), stored);
    }
}

// Recorded by the tool and read back by its search: typed text after a quoted URL's port and
// each punctuation mark stays as typed (the redactor's own test goes through every form).
TEST_F(KovoRecordTest, TypedTextAfterAUrlAndAPunctuationMarkIsStoredAsTyped) {
    std::vector<RedactionCase> cases;
    for (const RedactionCase& both : urlThenPunctuationCases()) {
        if (both.command.starts_with("echo \"(http://localhost:3000") ||
            both.command.starts_with("echo '(http://localhost:3000")) {
            cases.push_back(both);
        }
    }
    ASSERT_EQ(cases.size(), 14u);
    std::vector<std::string> typed;
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(record(cases[i].command + "\n",
                         {"--shell", "bash", "--session", "U", "--number", std::to_string(i + 1),
                          "--start", std::to_string(1'700'000'000 + i)})
                      .status,
                  0);
        typed.insert(typed.begin(), cases[i].stored);
    }
    const auto found = runKovo({"search", "--no-timestamps", "--limit", "1000", "mail"});
    ASSERT_EQ(found.status, 0) << found.standardError;
    std::vector<std::string> lines;
    std::istringstream output(found.standardOutput);
    for (std::string line; std::getline(output, line);) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, typed);
}

TEST_F(KovoRecordTest, BlankAndExcludedCommandsAreNotStoredAndNotAnnounced) {
    std::atomic<int> posts = 0;
    notify::Registration registration(ProcessNotification::historyChanged(), [&] { ++posts; });
    const auto waitForPosts = [&](int expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (posts < expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Give a second, unexpected post the chance to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return posts.load();
    };

    // Blank input ends before the database is opened.
    EXPECT_EQ(record(" \t\n\n", {"--shell", "zsh", "--session", "S"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(container.databasePath()));
    EXPECT_EQ(waitForPosts(0), 0);

    EXPECT_EQ(record("ls", {"--shell", "zsh", "--session", "S", "--number", "1"}).status, 0);
    EXPECT_EQ(waitForPosts(1), 1);

    DataService().saveHistoryExcludeExpression("sec.ret");
    EXPECT_EQ(record("echo sec\nret", {"--shell", "zsh", "--session", "S", "--number", "2"}).status,
              0);
    EXPECT_EQ(waitForPosts(1), 1);

    // An expression that does not compile excludes nothing.
    DataService().saveHistoryExcludeExpression("(");
    EXPECT_EQ(record("echo secret", {"--shell", "zsh", "--session", "S", "--number", "3"}).status,
              0);
    EXPECT_EQ(waitForPosts(2), 2);
    EXPECT_EQ(rows("SELECT cmd FROM history").size(), 2u);
}

// An expression that cannot decide in time still keeps the command out, and the log says so
// without the expression, a text the user typed (exported logs are shared).
TEST_F(KovoRecordTest, AnExpressionOutOfTimeExcludesAndStaysOutOfTheLog) {
    const std::string expression = R"(^(\w+\s?)+x$)";
    DataService().saveHistoryExcludeExpression(expression);
    ASSERT_EQ(record("export AWS_SECRET_ACCESS_KEY_FOR_THE_BUILD_MACHINE=1",
                     {"--shell", "zsh", "--session", "S", "--number", "1"})
                  .status,
              0);
    EXPECT_EQ(rows("SELECT cmd FROM history").size(), 0u);
    DataService().saveHistoryExcludeExpression("(" + expression);
    ASSERT_EQ(record("ls", {"--shell", "zsh", "--session", "S", "--number", "2"}).status, 0);
    EXPECT_EQ(rows("SELECT cmd FROM history").size(), 1u);

    std::string logged;
    for (const auto& entry : std::filesystem::directory_iterator(container.path() / "Logs")) {
        std::ifstream in(entry.path());
        logged.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(logged.find("the history exclude expression did not finish in time"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("invalid history exclude expression <private>"), std::string::npos)
        << logged;
    EXPECT_EQ(logged.find(R"((\w+\s?)+x)"), std::string::npos) << logged;
}

TEST_F(KovoRecordTest, RejectsBadCommandLinesBeforeReadingInput) {
    const std::vector<std::vector<std::string>> rejected = {
        {"--session", "S"},
        {"--shell", "zsh"},
        {"--shell", "zsh", "--session", "S", "--number", "x"},
        {"--shell", "zsh", "--session", "S", "--start", ""},
        {"--shell", "zsh", "--session", "S", "--start", "nan"},
        {"--shell", "zsh", "--session", "S", "--start", "inf"},
        {"--shell", "zsh", "--session", "S", "--start", "1e19"},
    };
    for (const auto& options : rejected) {
        const auto result = record("ls", options);
        EXPECT_EQ(result.status, 64) << options.back();
        EXPECT_EQ(result.standardOutput, "");
    }
    EXPECT_FALSE(std::filesystem::exists(container.databasePath()));
    // Large but representable start times are stored exactly.
    ASSERT_EQ(record("ls", {"--shell", "zsh", "--session", "S", "--start", "1e15"}).status, 0);
    EXPECT_EQ(rows("SELECT timestamp FROM history")[0][0].number(), 1000000000000000);
}

TEST_F(KovoRecordTest, UnreadableDatabaseFailsSilently) {
    // Root ignores file modes, so the run uses an unprivileged user that owns the container
    // but cannot read the database file.
    const auto folder = container.path() / "Korvane";
    std::filesystem::create_directories(folder);
    { DataService service; }
    const uid_t nobody = 65534;
    for (const auto& path : {container.path(), folder, container.databasePath()}) {
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    }
    ::chmod(container.databasePath().c_str(), 0);
    const auto result = runProcess(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
         builtProgram("kovo").string(), "record", "--shell", "zsh", "--session", "S"},
        {.standardInput = "ls", .environment = {{"KORVANE_CONTAINER", container.path().string()}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
}

TEST_F(KovoRecordTest, ManyConcurrentRecordsAreAllStored) {
    constexpr int count = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            const auto result =
                record("echo " + std::to_string(i),
                       {"--shell", "zsh", "--session", "P", "--number", std::to_string(i)});
            if (result.status != 0) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(rows("SELECT DISTINCT cmd FROM history").size(), static_cast<size_t>(count));
}

TEST_F(KovoRecordTest, InvalidUtf8IsStoredRepaired) {
    ASSERT_EQ(record("echo \xff", {"--shell", "zsh", "--session", "S\xfe", "--pwd", "/p\xc3"},
                     {{"LOGNAME", "a\x80"}})
                  .status,
              0);
    const auto stored = rows("SELECT cmd, sessionId, pwd, user FROM history");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0].text(), "echo \uFFFD");
    EXPECT_EQ(stored[0][1].text(), "S\uFFFD");
    EXPECT_EQ(stored[0][2].text(), "/p\uFFFD");
    EXPECT_EQ(stored[0][3].text(), "a\uFFFD");
    // Stored as valid text, not only repaired when read back.
    EXPECT_EQ(
        rows("SELECT count(*) FROM history WHERE cmd = 'echo ' || char(65533)")[0][0].number(), 1);
}
