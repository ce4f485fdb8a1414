/*
 * Exercises the kovo program itself: each test starts it through runKovo and checks its exit
 * status, standard output and standard error. Where a command could write, KORVANE_CONTAINER
 * points it at a fresh temporary folder, and an empty folder afterwards shows that nothing was
 * stored. The tests cover help output, rejected or stray subcommands, subcommands given after "--"
 * and the version command. The last test checks how longOptionName turns field names into long
 * options.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kovo/OptionName.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane::testing;

TEST(ToolEntry, WithoutSubcommandPrintsHelpListingSubcommandsInOrder) {
    const auto result = runKovo({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
    const auto& help = result.standardOutput;
    // Each search starts just past the previous match, so a name found earlier in the help than
    // the one before it fails as out of order.
    size_t previous = 0;
    for (const char* name : {"version", "record", "insert", "search", "search-ui", "import"}) {
        // The leading line break with two blanks and the trailing blank match a whole listed name,
        // so "search" cannot be satisfied by the "search-ui" line.
        const auto at = help.find(std::string("\n  ") + name + " ", previous);
        ASSERT_NE(at, std::string::npos) << name << " missing or out of order in:\n" << help;
        previous = at + 1;
    }
}

// -h asks for help in every command, whatever the command would do with its input.
TEST(ToolEntry, DashHAsksForHelpInEveryCommand) {
    for (const std::string name :
         {"version", "record", "insert", "search", "search-ui", "import"}) {
        // A new folder for each command, so the emptiness check below covers that command alone.
        TemporaryDirectory container;
        // The input is a history line that could be stored, so an empty folder shows that -h stops
        // the command before it reads its input.
        const auto result = runKovo(
            {name, "-h"}, {.standardInput = "  1  1700000000  0:01  ls\n",
                           .environment = {{"KORVANE_CONTAINER", container.path().string()}}});
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_EQ(result.standardError, "") << name;
        EXPECT_NE(result.standardOutput.find("Usage: kovo " + name + " "), std::string::npos)
            << result.standardOutput;
        EXPECT_NE(result.standardOutput.find("-h,--help"), std::string::npos) << name;
        EXPECT_TRUE(std::filesystem::is_empty(container.path())) << name;
    }
}

TEST(ToolEntry, UnknownSubcommandIsRejectedWithUsageStatus) {
    const auto result = runKovo({"nosuch"});
    // 64 is the usage status that every rejected command line in these tests exits with.
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_NE(result.standardError.find("nosuch"), std::string::npos);
}

// The parser builds only the subcommand named first; another subcommand's name after it is
// still a stray word, rejected before anything is recorded.
TEST(ToolEntry, AnotherSubcommandsNameAfterTheChosenOneIsRejected) {
    const struct {
        std::vector<std::string> arguments;
        std::string expectedError;
    } cases[] = {
        {{"record", "--shell", "zsh", "--session", "s", "version"},
         "Error: The following argument was not expected: version\nUsage: kovo record "
         "[OPTIONS]\n"},
        {{"version", "record"},
         "Error: The following argument was not expected: record\nUsage: kovo version "
         "[OPTIONS]\n"},
    };
    // The expected error names the stray word and then shows the usage line of the subcommand that
    // was chosen, not the top-level one.
    for (const auto& [arguments, expectedError] : cases) {
        TemporaryDirectory container;
        const auto result =
            runKovo(arguments, {.standardInput = "ls\n",
                                .environment = {{"KORVANE_CONTAINER", container.path().string()}}});
        EXPECT_EQ(result.status, 64) << arguments.front();
        EXPECT_EQ(result.standardOutput, "") << arguments.front();
        EXPECT_EQ(result.standardError, expectedError);
        // An empty folder shows that record rejected the stray word before it stored anything from
        // its input.
        EXPECT_TRUE(std::filesystem::is_empty(container.path())) << arguments.front();
    }
}

// The parser takes a subcommand's name after "--" too; its options must have been declared.
TEST(ToolEntry, SubcommandNamedAfterDoubleDashRunsWithItsOptions) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string standardOutput;
        std::string standardError;
    } cases[] = {
        {{"--", "version"}, 0, "3.2.0\n", ""},
        {{"--", "record"},
         64,
         "",
         "Error: --shell is required\nUsage: kovo [OPTIONS] [SUBCOMMAND]\n"},
    };
    // After "--", version runs as usual, while record still enforces its required --shell but
    // reports it with the top-level usage line.
    for (const auto& [arguments, status, standardOutput, standardError] : cases) {
        TemporaryDirectory container;
        const auto result =
            runKovo(arguments, {.standardInput = "ls\n",
                                .environment = {{"KORVANE_CONTAINER", container.path().string()}}});
        EXPECT_EQ(result.status, status) << arguments.back();
        EXPECT_EQ(result.standardOutput, standardOutput) << arguments.back();
        EXPECT_EQ(result.standardError, standardError) << arguments.back();
    }
}

TEST(ToolEntry, VersionPrintsVersionAndOpensNoDatabase) {
    TemporaryDirectory container;
    const auto result =
        runKovo({"version"}, {.environment = {{"KORVANE_CONTAINER", container.path().string()}}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, "3.2.0\n");
    EXPECT_TRUE(std::filesystem::is_empty(container.path()));
}

// Each capital starts a new dash-separated word and a run of capitals stays one word: "showURL"
// becomes "--show-url" and "URLValue" becomes "--url-value".
TEST(ToolEntry, LongOptionNamesFollowFieldNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"durationMs", "--duration-ms"},
        {"exitCode", "--exit-code"},
        {"toPwd", "--to-pwd"},
        {"durationMilliseconds", "--duration-milliseconds"},
        {"noTimestamps", "--no-timestamps"},
        {"currentPwd", "--current-pwd"},
        {"showURL", "--show-url"},
        {"shell", "--shell"},
        {"URLValue", "--url-value"},
    };
    for (const auto& [field, option] : cases) {
        EXPECT_EQ(kovo::longOptionName(field), option) << field;
    }
}
