// zsh and bash number the entries of their history file by their place in it. Once the shell
// has cut the oldest entries off its file (HISTFILESIZE, SAVEHIST), a new shell lists every
// entry under another number: importing its listing must still store each entry once, and keep
// two runs of one command in one second apart.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

struct ShellCase {
    const char* shell;
    // The history file line of a command, as the shell writes it with start times.
    std::string (*fileEntry)(const Command&);
    // The import line's listing of a shell that read the file "$1".
    const char* listing;
};

const ShellCase cases[] = {
    {"zsh",
     [](const Command& command) {
         return ": " + std::to_string(command.start) + ":0;" + command.text + "\n";
     },
     "setopt extended_history; HISTSIZE=100; fc -R \"$1\"; "
     "{ \\history -D -t \"%s\" -1000000; \\print -rN -- \"${(@kv)history}\" }"},
    {"bash",
     [](const Command& command) {
         return "#" + std::to_string(command.start) + "\n" + command.text + "\n";
     },
     "set -o history; HISTFILE=\"$1\"; HISTTIMEFORMAT='%s '; history -r; history 1000000"},
};

class ShiftedNumbersTest : public ::testing::TestWithParam<ShellCase> {
  protected:
    std::string listing(const std::vector<Command>& commands) {
        const ShellCase& shell = GetParam();
        const std::filesystem::path file = container.path() / "history";
        std::ofstream out(file);
        for (const Command& command : commands) {
            out << shell.fileEntry(command);
        }
        out.close();
        const std::string program = std::string("/usr/bin/") + shell.shell;
        const std::vector<std::string> arguments =
            std::string(shell.shell) == "zsh"
                ? std::vector<std::string>{program,       "-f",  "-i",         "-c",
                                           shell.listing, "zsh", file.string()}
                : std::vector<std::string>{program,       "--norc", "-c",
                                           shell.listing, "bash",   file.string()};
        const auto result = runProcess(arguments, {.environment = {{"LANG", "C.UTF-8"}}});
        EXPECT_EQ(result.status, 0) << result.standardError;
        return result.standardOutput;
    }

    ProcessResult import(const std::string& text) {
        return runKovo({"import", "--shell", GetParam().shell}, {.standardInput = text});
    }

    TemporaryContainer container;
};

void PrintTo(const ShellCase& shell, std::ostream* out) {
    *out << shell.shell;
}

}  // namespace

TEST_P(ShiftedNumbersTest, EntriesListedUnderNewNumbersAreStoredOnce) {
    const std::vector<Command> commands{{1700000010, "echo one"},
                                        {1700000020, "echo two"},
                                        {1700000030, "ls"},
                                        {1700000030, "ls"},
                                        {1700000040, "pwd"}};
    // zsh leaves a file's last entry out of `$history` in a `-c` shell; it is not under test.
    const Command last{1700000090, "echo last"};
    std::vector<Command> file = commands;
    file.push_back(last);
    auto result = import(listing(file));
    EXPECT_EQ(result.standardError, importOutcomeLine(6));

    // The oldest entry cut off, a new one added: every entry moved one number down.
    file.erase(file.begin());
    file.insert(file.end() - 1, {1700000050, "ls"});
    result = import(listing(file));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(1, 5));
    std::multiset<std::pair<std::string, int64_t>> stored;
    for (const auto& [id, row] : historyRows()) {
        stored.emplace(row.cmd.value_or(""), row.timestamp.value_or(-1));
    }
    EXPECT_EQ(stored, (std::multiset<std::pair<std::string, int64_t>>{{"echo one", 1700000010},
                                                                      {"echo two", 1700000020},
                                                                      {"ls", 1700000030},
                                                                      {"ls", 1700000030},
                                                                      {"pwd", 1700000040},
                                                                      {"ls", 1700000050},
                                                                      {"echo last", 1700000090}}));
}

// A deleted entry stays deleted under its new number, whether it was deleted here (the
// application's History) or on another machine (a deletion that sync fetched).
TEST_P(ShiftedNumbersTest, DeletedEntriesStayDeletedUnderNewNumbers) {
    std::vector<Command> file{{1700000010, "echo one"},
                              {1700000020, "mysql -u root -pS3cret shop"},
                              {1700000030, "ls"},
                              {1700000040, "git push"},
                              {1700000090, "echo last"}};
    ASSERT_EQ(import(listing(file)).standardError, importOutcomeLine(5));
    const auto idOf = [](const std::string& pattern) {
        const auto rows = DataService().execute("SELECT id FROM history WHERE cmd LIKE ?",
                                                {DatabaseValue::fromString(pattern)});
        EXPECT_EQ(rows.rows.size(), 1u) << pattern;
        return rows.rows.empty() ? std::string() : *rows.rows[0][0].text();
    };
    const std::string secret = idOf("mysql %");
    const std::string pushed = idOf("git push");
    DataService().deleteHistory(secret);
    DataService().applyFetchedHistory({}, {pushed});

    file.erase(file.begin());
    file.insert(file.end() - 1, {1700000050, "pwd"});
    const auto result = import(listing(file));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(1, 4));
    std::multiset<std::string> live;
    for (const auto& [id, row] : historyRows()) {
        if (row.cmd) {
            live.insert(*row.cmd);
        }
    }
    EXPECT_EQ(live, (std::multiset<std::string>{"echo one", "ls", "pwd", "echo last"}));
}

INSTANTIATE_TEST_SUITE_P(Shells, ShiftedNumbersTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.shell); });
