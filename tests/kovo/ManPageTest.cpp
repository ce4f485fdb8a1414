// The manual pages that the package installs: `man kovo` with the search syntax that the help
// page gives and examples of every subcommand that use only options the tool accepts, where
// both pages say the data lives, and where they send a reader who wants to sync.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Process.h"

using namespace korvane::testing;

namespace {

const std::filesystem::path manPages =
    std::filesystem::path(KORVANE_FIXTURES_DIR) / "../../packaging/man";

// The page as `man` shows it, without formatting, in lines long enough that no sentence or
// example is broken or hyphenated; groff's warnings fail the test.
std::string rendered(const std::string& name = "kovo.1") {
    const auto result = runProcess({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-rLL=400n",
                                    "-rHY=0", "-P-cbou", (manPages / name).string()});
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    return result.standardOutput;
}

// The text of a section: from its heading (a line of its own) to the next heading.
std::string section(const std::string& page, const std::string& heading) {
    const auto start = page.find("\n" + heading + "\n");
    if (start == std::string::npos) {
        return {};
    }
    static const std::regex nextHeading("\n[A-Z][A-Z ]+\n");
    const std::string rest = page.substr(start + heading.size() + 2);
    std::smatch match;
    return std::regex_search(rest, match, nextHeading) ? rest.substr(0, match.position(0)) : rest;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;) {
        result.push_back(word);
    }
    return result;
}

}  // namespace

TEST(ManPage, DescribesTheSearchSyntaxAndGivesExamplesOfEverySubcommand) {
    if (!std::filesystem::exists("/usr/bin/groff")) {
        GTEST_SKIP() << "groff is not installed";
    }
    const std::string page = rendered();
    const std::string syntax = section(page, "SEARCH SYNTAX");
    for (const std::string term : {"git push", "kube*", "\"exact phrase\"", "OR", "NOT", "NEAR(",
                                   "cmd:", "pwd:", "user:", "host:", "plain words"}) {
        EXPECT_NE(syntax.find(term), std::string::npos) << term << " in\n" << syntax;
    }

    // Each example's kovo part (up to a pipe or the end of the line): its subcommand and
    // every option it gives, each of which that subcommand's help lists.
    std::map<std::string, int> examples;
    std::istringstream lines(section(page, "EXAMPLES"));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("kovo ");
        if (at == std::string::npos || (at > 0 && line[at - 1] != ' ')) {
            continue;
        }
        const auto part = words(line.substr(at, line.find('|', at) - at));
        ASSERT_GE(part.size(), 2u) << line;
        const std::string& subcommand = part[1];
        ++examples[subcommand];
        const auto help = runKovo({subcommand, "--help"});
        ASSERT_EQ(help.status, 0) << line << "\n" << help.standardError;
        for (const auto& word : part) {
            if (word.starts_with("--")) {
                EXPECT_NE(help.standardOutput.find(word), std::string::npos)
                    << word << " of " << line;
            }
        }
    }
    for (const std::string subcommand :
         {"search", "search-ui", "import", "insert", "record", "version"}) {
        EXPECT_GE(examples[subcommand], 1) << "no example of kovo " << subcommand;
    }
}

// Sync is set up in cloud.json, which neither program takes an option for: both pages name it
// among their files, and the application's page names the help's section on it.
TEST(ManPage, BothPagesNameCloudJsonAndTheHelpsSyncSection) {
    if (!std::filesystem::exists("/usr/bin/groff")) {
        GTEST_SKIP() << "groff is not installed";
    }
    for (const std::string name : {"kovo.1", "korvane.1"}) {
        SCOPED_TRACE(name);
        const std::string files = section(rendered(name), "FILES");
        EXPECT_NE(files.find("~/.config/korvane/cloud.json"), std::string::npos) << files;
        EXPECT_NE(files.find("$XDG_CONFIG_HOME/korvane/cloud.json"), std::string::npos) << files;
    }
    EXPECT_NE(section(rendered("korvane.1"), "FILES").find("“Setting up sync”"), std::string::npos);
}

// Both pages name the folders that the programs look for their data in, in the order they try
// them, as the README does: $KORVANE_CONTAINER, then $XDG_DATA_HOME/korvane, then
// ~/.local/share/korvane.
TEST(ManPage, BothPagesNameTheDataFoldersInTheOrderTheProgramsTryThem) {
    if (!std::filesystem::exists("/usr/bin/groff")) {
        GTEST_SKIP() << "groff is not installed";
    }
    for (const std::string name : {"kovo.1", "korvane.1"}) {
        SCOPED_TRACE(name);
        const std::string files = section(rendered(name), "FILES");
        std::string::size_type previous = 0;
        for (const std::string folder :
             {"$KORVANE_CONTAINER", "$XDG_DATA_HOME/korvane/", "~/.local/share/korvane/"}) {
            const auto at = files.find(folder);
            ASSERT_NE(at, std::string::npos) << folder << " in\n" << files;
            EXPECT_GE(at, previous) << folder << " out of order in\n" << files;
            previous = at;
        }
    }
}

// `man kovo` says how the tool ends, which variables it reads, and where in the data folder
// the database is; the statuses it names are the tool's.
TEST(ManPage, NamesTheExitStatusesTheEnvironmentAndTheDatabaseFile) {
    if (!std::filesystem::exists("/usr/bin/groff")) {
        GTEST_SKIP() << "groff is not installed";
    }
    const std::string page = rendered();
    const std::string statuses = section(page, "EXIT STATUS");
    const std::string environment = section(page, "ENVIRONMENT");
    for (const std::string status : {"0", "1", "64"}) {
        EXPECT_TRUE(std::regex_search(statuses, std::regex("(^|\n) +" + status + " ")))
            << status << " in\n"
            << statuses;
    }
    EXPECT_NE(statuses.find("database or disk is full"), std::string::npos) << statuses;
    for (const std::string variable : {"KORVANE_CONTAINER", "XDG_DATA_HOME", "HOME", "SHELL",
                                       "LOGNAME", "USER", "KOVO_SESSION", "NO_COLOR"}) {
        EXPECT_NE(environment.find(variable), std::string::npos) << variable << " in\n"
                                                                 << environment;
    }
    EXPECT_NE(section(page, "FILES").find("Korvane/db.sqlite"), std::string::npos);
    EXPECT_EQ(runKovo({"no-such-command"}).status, 64);
    EXPECT_EQ(runKovo({"search", "--limit", "a"}).status, 64);
}
