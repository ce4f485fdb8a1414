// The history-import one-liners of the shell setup, typed into real interactive shells whose
// history files hold known commands: what the shell lists must arrive in the database with
// its start times (and, for zsh, its durations), and without a time where the file kept none.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Korvane/settings/HelperToolDirectory.h"
#include "Korvane/settings/ShellSnippets.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/ObjectID.h"
#include "StoredHistory.h"
#include "TmuxSession.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

namespace fs = std::filesystem;
using korvane::Shell;
using namespace korvane::testing;

namespace {

struct Expected {
    std::string cmd;
    double timestamp;
    std::optional<std::int64_t> elapsed;
};

struct ImportCase {
    Shell shell;
    const char* program;
    const char* startupFile;  // below the home folder
    const char* startup;
    const char* historyFile;  // below the home folder
    const char* history;
    std::vector<Expected> expected;
};

void PrintTo(const ImportCase& setup, std::ostream* out) {
    *out << korvane::shellName(setup.shell);
}

const ImportCase zshImport{
    Shell::zsh,
    "/usr/bin/zsh",
    ".zshrc",
    "HISTFILE=~/.zsh_history\nHISTSIZE=1000\nSAVEHIST=1000\nsetopt extended_history\n"
    "PROMPT='kv%# '\n",
    ".zsh_history",
    // zsh's own file format, as zsh writes it: a command of two lines has a backslash before
    // its line break, and one that ends with a backslash gets a blank after it. The listing
    // shows the line break, the tab and the escape character as `\n`, `\t` and `^[`, the same
    // as typed text; every command must still arrive exactly.
    ": 1700000000:5;echo one\n: 1700000010:0;ls -l\n: 1700000020:75;echo a\\\necho b\n"
    ": 1700000030:1;printf 'x\\ty\\e[31mred\\n'\n: 1700000040:0;echo a\tb\n"
    ": 1700000050:0;echo back\\\\ \n: 1700000060:0;echo \x1b[0m^[\n",
    {{"echo one", 1700000000, 5},
     {"ls -l", 1700000010, 0},
     {"echo a\necho b", 1700000020, 75},
     {"printf 'x\\ty\\e[31mred\\n'", 1700000030, 1},
     {"echo a\tb", 1700000040, 0},
     {"echo back\\\\", 1700000050, 0},
     {"echo \x1b[0m^[", 1700000060, 0}},
};

const ImportCase bashImport{
    Shell::bash,
    "/usr/bin/bash",
    ".bashrc",
    "HISTFILE=~/.bash_history\nPS1='kv\\$ '\n",
    ".bash_history",
    "#1700000000\necho one\n#1700000010\nls -l\n",
    {{"echo one", 1700000000, std::nullopt}, {"ls -l", 1700000010, std::nullopt}},
};

const ImportCase fishImport{
    Shell::fish,
    "/usr/bin/fish",
    ".config/fish/config.fish",
    "set -g fish_greeting ''\nfunction fish_prompt\n    printf 'kv> '\nend\n",
    ".local/share/fish/fish_history",
    "- cmd: echo one\n  when: 1700000000\n- cmd: ls -l\n  when: 1700000010\n"
    "- cmd: echo a\\necho b\n  when: 1700000020\n",
    {{"echo one", 1700000000, std::nullopt},
     {"ls -l", 1700000010, std::nullopt},
     {"echo a\necho b", 1700000020, std::nullopt}},
};

void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content;
}

class ImportOneLiner : public ::testing::TestWithParam<ImportCase> {
  protected:
    TemporaryDirectory root_;
};

}  // namespace

TEST_P(ImportOneLiner, StoresTheShellsOwnHistory) {
    const ImportCase& setup = GetParam();
    const fs::path home = root_.path() / "home";
    const fs::path database = root_.path() / "container" / "Korvane" / "db.sqlite";
    writeFile(home / setup.startupFile, setup.startup);
    writeFile(home / setup.historyFile, setup.history);

    TmuxSession shell(root_.path() / "tmux",
                      {"HOME=" + home.string(), "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                       "TERM=xterm-256color", "LOGNAME=ann", "USER=ann",
                       "KORVANE_CONTAINER=" + (root_.path() / "container").string()},
                      home, {setup.program, "-i"});
    ASSERT_TRUE(shell.waitForScreen([](const std::string& screen) {
        return screen.find("kv") != std::string::npos;
    })) << shell.screen();

    const std::string toolDirectory = korvane::helperToolDirectory(builtProgram("kovo"));
    shell.enter(korvane::importCommand(setup.shell, toolDirectory));
    const auto rows = waitForStoredCommands(database, setup.expected.size());

    for (const Expected& expected : setup.expected) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const StoredCommand& row) {
            return row.cmd == expected.cmd;
        });
        if (found == rows.end()) {
            ADD_FAILURE() << "not stored: " << expected.cmd << "\nscreen:\n" << shell.screen();
            continue;
        }
        EXPECT_EQ(found->timestamp, expected.timestamp) << expected.cmd;
        EXPECT_EQ(found->elapsed, expected.elapsed) << expected.cmd;
        EXPECT_EQ(found->user, "ann");
        EXPECT_EQ(found->shell, korvane::shellName(setup.shell));
    }
    EXPECT_EQ(shell.screen().find("kovo could not"), std::string::npos) << shell.screen();
}

INSTANTIATE_TEST_SUITE_P(Shells, ImportOneLiner,
                         ::testing::Values(zshImport, bashImport, fishImport),
                         [](const auto& info) {
                             return std::string(korvane::shellName(info.param.shell));
                         });

namespace {

// A history file without start times, as bash writes it without HISTTIMEFORMAT and zsh
// without EXTENDED_HISTORY.
struct UnkeptTimesCase {
    Shell shell;
    const char* program;
    const char* startupFile;
    const char* startup;
    const char* historyFile;
};

void PrintTo(const UnkeptTimesCase& setup, std::ostream* out) {
    *out << korvane::shellName(setup.shell);
}

class UnkeptTimesOneLiner : public ::testing::TestWithParam<UnkeptTimesCase> {
  protected:
    TemporaryDirectory root_;
};

}  // namespace

// Each shell lists the file's entries at the second it read the file; two shells started at
// different seconds must still store each entry once, and with no time. What the first shell
// typed reaches the second one's listing without its time, and stays stored once too.
TEST_P(UnkeptTimesOneLiner, ShellsStartedAtDifferentSecondsStoreEachEntryOnceWithoutATime) {
    const UnkeptTimesCase& setup = GetParam();
    const fs::path home = root_.path() / "home";
    const fs::path database = root_.path() / "container" / "Korvane" / "db.sqlite";
    writeFile(home / setup.startupFile, setup.startup);
    // Twenty entries, enough for the import to take their second for the moment the shell
    // read the file.
    std::string history = "echo one\nls -l\necho one\n";
    for (int filler = 4; filler <= 20; ++filler) {
        history += "echo filler-" + std::to_string(filler) + "\n";
    }
    writeFile(home / setup.historyFile, history);
    const std::vector<std::string> environment{
        "HOME=" + home.string(),
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
        "TERM=xterm-256color",
        "LOGNAME=ann",
        "USER=ann",
        "KORVANE_CONTAINER=" + (root_.path() / "container").string()};
    const std::string toolDirectory = korvane::helperToolDirectory(builtProgram("kovo"));

    const std::string importLine = korvane::importCommand(setup.shell, toolDirectory);
    for (const std::string name : {"first", "second"}) {
        TmuxSession shell(root_.path() / name, environment, home, {setup.program, "-i"});
        ASSERT_TRUE(shell.waitForScreen([](const std::string& screen) {
            return screen.find("kv") != std::string::npos;
        })) << shell.screen();
        shell.enter("echo typed-" + name);
        shell.enter(importLine);
        shell.enter("echo imported-$((6 * 7))");
        ASSERT_TRUE(shell.waitForScreen([](const std::string& screen) {
            return screen.find("imported-42") != std::string::npos;
        })) << shell.screen();
        EXPECT_EQ(shell.screen().find("kovo could not"), std::string::npos) << shell.screen();
        // The shell writes its history file as it exits.
        const pid_t program = shell.programProcessId();
        shell.enter("exit");
        for (int waited = 0; ::kill(program, 0) == 0 && waited < 150; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The second shell reads the file at a later second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }

    const auto rows = storedCommands(database);
    const auto storedCount = [&](const std::string& cmd) {
        return std::count_if(rows.begin(), rows.end(),
                             [&](const StoredCommand& row) { return row.cmd == cmd; });
    };
    // Each shell's import line (zsh lists none while it runs, so only the first shell's reaches
    // a listing: the second's), and the first shell's last command, which only the second
    // import saw; all of it without its time the second time.
    const int importLines = setup.shell == Shell::bash ? 2 : 1;
    for (const auto& [cmd, count] :
         {std::pair{std::string("echo typed-first"), 1},
          std::pair{std::string("echo typed-second"), 1}, std::pair{importLine, importLines},
          std::pair{std::string("echo imported-$((6 * 7))"), 1}}) {
        EXPECT_EQ(storedCount(cmd), count) << cmd;
    }
    for (const auto& [cmd, count] : {std::pair{"echo one", 2}, std::pair{"ls -l", 1}}) {
        const auto stored = std::count_if(rows.begin(), rows.end(),
                                          [&](const StoredCommand& row) { return row.cmd == cmd; });
        EXPECT_EQ(stored, count) << cmd;
        for (const StoredCommand& row : rows) {
            if (row.cmd == cmd) {
                EXPECT_FALSE(row.timed) << cmd << " at " << row.timestamp;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, UnkeptTimesOneLiner,
    ::testing::Values(
        UnkeptTimesCase{Shell::zsh, "/usr/bin/zsh", ".zshrc",
                        "HISTFILE=~/.zsh_history\nHISTSIZE=1000\nSAVEHIST=1000\nPROMPT='kv%# '\n",
                        ".zsh_history"},
        UnkeptTimesCase{Shell::bash, "/usr/bin/bash", ".bashrc",
                        "HISTFILE=~/.bash_history\nPS1='kv\\$ '\n", ".bash_history"}),
    [](const auto& info) { return std::string(korvane::shellName(info.param.shell)); });

namespace {

// Two sessions of a user whose shell keeps no start times in its history file (Debian's
// .bashrc, zsh's defaults), with the shell setup's recording snippet, each running an import
// line; another machine's rows of the same commands arrived by sync before.
struct TwoSessionsCase {
    const char* name;
    Shell shell;
    const char* program;
    const char* startupFile;
    const char* startup;  // after the user's own file (Debian's .bashrc for bash)
    const char* historyFile;
    int fileEntries;  // how many the history file holds before the first session
    // The shell given to the import as a path instead of the shell setup's name.
    bool shellAsPath;
    // The first session only records (one more command), and the second session's import, its
    // first command, is the first: it lists the recorded runs, and the file's older entries, at
    // its reading second.
    bool firstImportInSecondSession = false;
};

void PrintTo(const TwoSessionsCase& setup, std::ostream* out) {
    *out << setup.name;
}

std::string textOf(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TwoSessionsImport : public ::testing::TestWithParam<TwoSessionsCase> {
  protected:
    TemporaryContainer container_;
    TemporaryDirectory root_;
};

}  // namespace

// Every command run on this machine is stored once, however short its history file: what
// the first session typed and imported is not stored again by the second session's import,
// which lists it without its time; another machine's runs of the same commands never stand
// for this machine's; a command deleted between the sessions does not come back; and a shell
// named by its path is the shell the hook names.
TEST_P(TwoSessionsImport, StoresEachCommandOfThisMachineOnce) {
    const TwoSessionsCase& setup = GetParam();
    const std::string shellName(korvane::shellName(setup.shell));
    const fs::path home = root_.path() / "home";
    const std::string toolDirectory = korvane::helperToolDirectory(builtProgram("kovo"));
    writeFile(home / setup.startupFile,
              (setup.shell == Shell::bash ? textOf("/etc/skel/.bashrc") : std::string()) +
                  setup.startup + korvane::recordingSnippet(setup.shell, toolDirectory) + "\n");
    std::vector<std::string> file{"ls",      "git status", "ls",      "echo f1", "ls",
                                  "echo f2", "ls",         "echo f3", "ls"};
    while (static_cast<int>(file.size()) < setup.fileEntries) {
        file.push_back("echo filler-" + std::to_string(file.size()));
    }
    std::string history;
    for (const std::string& command : file) {
        history += command + "\n";
    }
    writeFile(home / setup.historyFile, history);
    {
        // 31 rows of machine-b, as sync brings them.
        korvane::DataService service;
        for (int i = 0; i < 31; ++i) {
            const korvane::Date start = korvane::dateFromSecondsSince1970(1797000000 + i);
            service.saveHistory(
                korvane::HistoryItem(korvane::ObjectID::generate(start, "B", i, "machine-b"), i,
                                     i % 3 == 0 ? "git status" : "ls", start, "/", "B", "bo",
                                     "machine-b", 0, "/", 0, shellName));
        }
    }
    const std::vector<std::string> environment{"HOME=" + home.string(),
                                               "PATH=/usr/local/bin:/usr/bin:/bin",
                                               "LANG=C.UTF-8",
                                               "TERM=xterm-256color",
                                               "LOGNAME=ann",
                                               "USER=ann",
                                               "SHELL=" + std::string(setup.program),
                                               "KORVANE_CONTAINER=" + container_.path().string()};
    std::string importLine = korvane::importCommand(setup.shell, toolDirectory);
    if (setup.shellAsPath) {
        const std::string named = "--shell " + shellName;
        importLine.replace(importLine.rfind(named), named.size(),
                           "--shell " + std::string(setup.program));
    }
    const fs::path database = container_.databasePath();
    const auto thisMachine = [&] {
        std::vector<StoredCommand> rows;
        for (const StoredCommand& row : storedCommands(database)) {
            if (row.host != "machine-b") {
                rows.push_back(row);
            }
        }
        return rows;
    };

    // The hook stores in the background: waits until this machine holds `count` rows of
    // `command`.
    const auto waitFor = [&](const std::string& command, std::ptrdiff_t count) {
        for (int waited = 0; waited < 150; ++waited) {
            const auto rows = thisMachine();
            if (std::count_if(rows.begin(), rows.end(), [&](const StoredCommand& row) {
                    return row.cmd == command;
                }) >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    std::map<std::string, std::ptrdiff_t> entered;
    std::vector<std::vector<std::string>> sessions{{"echo typed1", "ls -d /", "echo delete-me"},
                                                   {"echo typed2"}};
    if (setup.firstImportInSecondSession) {
        sessions[0].push_back("echo typed3");
        // The import is the second session's first command: zsh lists nothing after the file.
        sessions[1].clear();
    }
    for (size_t session = 0; session < sessions.size(); ++session) {
        const bool imports = session == 1 || !setup.firstImportInSecondSession;
        TmuxSession shell(root_.path() / ("tmux" + std::to_string(session)), environment, home,
                          {setup.program, "-i"});
        ASSERT_TRUE(shell.waitForScreen([](const std::string& screen) {
            return screen.find("kv") != std::string::npos;
        })) << shell.screen();
        // The shell read its file at a second of its own: a user types after it.
        const auto readAt =
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        std::this_thread::sleep_until(readAt + std::chrono::seconds(1));
        for (const std::string& command : sessions[session]) {
            shell.enter(command);
            // The hook has stored it before the user types on.
            EXPECT_TRUE(waitFor(command, ++entered[command])) << command << "\n" << shell.screen();
        }
        if (imports) {
            shell.enter(importLine);
            shell.enter("echo imported-$((6 * 7))");
            ASSERT_TRUE(shell.waitForScreen([](const std::string& screen) {
                return screen.find("imported-42") != std::string::npos;
            })) << shell.screen();
            EXPECT_EQ(shell.screen().find("kovo could not"), std::string::npos) << shell.screen();
            // Stored (by the hook, or bash's import line by its import) before the next
            // session's import lists them, and before the rows are counted.
            for (const std::string& command :
                 {importLine, std::string("echo imported-$((6 * 7))")}) {
                EXPECT_TRUE(waitFor(command, ++entered[command])) << command << "\n"
                                                                  << shell.screen();
            }
        }
        // The shell writes its history file as it exits.
        const pid_t program = shell.programProcessId();
        shell.enter("exit");
        for (int waited = 0; ::kill(program, 0) == 0 && waited < 150; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (session == 0) {
            // The user deletes one command in the app between the sessions.
            korvane::DataService service;
            const auto rows = service
                                  .execute(
                                      "SELECT id FROM history WHERE cmd = 'echo delete-me' "
                                      "AND deleted IS NOT 1")
                                  .rows;
            ASSERT_EQ(rows.size(), 1u);
            service.deleteHistory(*rows[0][0].text());
        }
        // The second shell reads the file at a later second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }

    std::map<std::string, int> expected{{"echo typed1", 1},
                                        {"ls -d /", 1},
                                        {"echo typed2", 1},
                                        {"echo imported-$((6 * 7))", 2},
                                        {importLine, 2},
                                        {"exit", 1},
                                        {"ls", 5},
                                        {"git status", 1},
                                        // The deleted command's tombstone.
                                        {"", 1}};
    for (const std::string& command : file) {
        expected.emplace(command, 1);
    }
    if (setup.firstImportInSecondSession) {
        expected.erase("echo typed2");
        expected["echo typed3"] = 1;
        expected["echo imported-$((6 * 7))"] = 1;
        expected[importLine] = 1;
    }
    std::map<std::string, int> stored;
    for (const StoredCommand& row : thisMachine()) {
        ++stored[row.cmd];
    }
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(storedCommands(database).size() - thisMachine().size(), 31u);
}

INSTANTIATE_TEST_SUITE_P(
    Shells, TwoSessionsImport,
    ::testing::Values(
        TwoSessionsCase{"bash_short_file_shell_as_path", Shell::bash, "/usr/bin/bash", ".bashrc",
                        "PS1='kv\\$ '\n", ".bash_history", 9, true},
        TwoSessionsCase{"bash_long_file", Shell::bash, "/usr/bin/bash", ".bashrc", "PS1='kv\\$ '\n",
                        ".bash_history", 25, false},
        TwoSessionsCase{"zsh_short_file_shell_as_path", Shell::zsh, "/usr/bin/zsh", ".zshrc",
                        "HISTFILE=~/.zsh_history\nHISTSIZE=1000\nSAVEHIST=1000\nPROMPT='kv%# '\n",
                        ".zsh_history", 9, true},
        TwoSessionsCase{"zsh_long_file", Shell::zsh, "/usr/bin/zsh", ".zshrc",
                        "HISTFILE=~/.zsh_history\nHISTSIZE=1000\nSAVEHIST=1000\nPROMPT='kv%# '\n",
                        ".zsh_history", 25, false},
        TwoSessionsCase{"bash_ten_entries_first_import_after_recording", Shell::bash,
                        "/usr/bin/bash", ".bashrc", "PS1='kv\\$ '\n", ".bash_history", 10, false,
                        true},
        TwoSessionsCase{"zsh_ten_entries_first_import_after_recording", Shell::zsh, "/usr/bin/zsh",
                        ".zshrc",
                        "HISTFILE=~/.zsh_history\nHISTSIZE=1000\nSAVEHIST=1000\nPROMPT='kv%# '\n",
                        ".zsh_history", 10, false, true}),
    [](const auto& info) { return std::string(info.param.name); });
