// The recording hooks in real interactive shells: each test starts a shell under tmux with a
// fresh home and container, puts the generated snippets in its start-up file, types commands
// and reads what the real kovo stored.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Korvane/settings/HelperToolDirectory.h"
#include "Korvane/settings/ShellSnippets.h"
#include "StoredHistory.h"
#include "TmuxSession.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

namespace fs = std::filesystem;
using korvane::Shell;
using namespace korvane::testing;

namespace {

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string accountName() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_name : "root";
}

std::string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

void writeFile(const fs::path& file, const std::string& content, fs::perms permissions) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content;
    fs::permissions(file, permissions);
}

// How one shell is set up and driven in these tests.
struct ShellCase {
    Shell shell;
    const char* program;
    const char* startupFile;  // below the home folder
    const char* prelude;      // the user's own lines above the pasted snippets
    const char* sourceAgain;
    const char* setSudoUser;
    // Starts a background job and prints "job", its process ID and "end".
    const char* startJob;
    // Makes the folder kv-a/kv-b and enters it, by $_ where the shell has it as the last
    // argument.
    const char* enterNewFolder;
    // Prints "now", the status of the command before, the status of each command of its
    // pipeline, $_, the process ID of the last background job, the number of jobs, the current
    // folder's name and "end", then ends the job.
    const char* showJobs;
    // What the first four show after `true | false` run in kv-a/kv-b, as without the hook: $_ is
    // the last argument of the shell's last command (bash runs a pipeline in subshells), or the
    // running command in fish.
    const char* shownAfterPipeline;
    // The status of the command before.
    const char* lastStatus;
};

void PrintTo(const ShellCase& setup, std::ostream* out) {
    *out << korvane::shellName(setup.shell);
}

// Every prompt shows the last exit status in brackets, then "kv".
const ShellCase zshCase{
    .shell = Shell::zsh,
    .program = "/usr/bin/zsh",
    .startupFile = ".zshrc",
    .prelude = "setopt hist_ignore_space\nPROMPT='[%?]kv%# '\n",
    .sourceAgain = "source ~/.zshrc",
    .setSudoUser = "export SUDO_USER=kvinvoker",
    .startJob = "sleep 60 & echo job $! end",
    .enterNewFolder = "mkdir -p kv-a/kv-b && cd $_",
    .showJobs = "echo now $? $pipestatus $_ $! ${#jobstates} ${PWD##*/} end; kill $!",
    .shownAfterPipeline = "1 0 1 false",
    .lastStatus = "$?",
};
const ShellCase bashCase{
    .shell = Shell::bash,
    .program = "/usr/bin/bash",
    .startupFile = ".bashrc",
    .prelude = "HISTCONTROL=ignoreboth\nPS1='[$?]kv\\$ '\n",
    .sourceAgain = "source ~/.bashrc",
    .setSudoUser = "export SUDO_USER=kvinvoker",
    .startJob = "sleep 60 & echo job $! end",
    .enterNewFolder = "mkdir -p kv-a/kv-b && cd $_",
    .showJobs = "echo now $? ${PIPESTATUS[*]} $_ $! $(jobs | wc -l) ${PWD##*/} end; kill $!",
    .shownAfterPipeline = "1 0 1 kv-a/kv-b",
    .lastStatus = "$?",
};
const ShellCase fishCase{
    .shell = Shell::fish,
    .program = "/usr/bin/fish",
    .startupFile = ".config/fish/config.fish",
    .prelude =
        "set -g fish_greeting ''\nfunction fish_prompt\n    printf '[%s]kv> ' $status\nend\n",
    .sourceAgain = "source ~/.config/fish/config.fish",
    .setSudoUser = "set -gx SUDO_USER kvinvoker",
    .startJob = "sleep 60 & echo job $last_pid end",
    .enterNewFolder = "mkdir -p kv-a/kv-b; and cd kv-a/kv-b",
    .showJobs =
        "echo now $status $pipestatus $_ $last_pid (count (jobs -p)) (basename $PWD) end; "
        "kill $last_pid",
    .shownAfterPipeline = "1 0 1 echo",
    .lastStatus = "$status",
};

std::vector<std::string> texts(const std::vector<StoredCommand>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(row.cmd);
    }
    return out;
}

class ShellHooks : public ::testing::Test {
  protected:
    void SetUp() override {
        // Stand-ins that keep the hooks and the key binding from reaching anything outside the
        // test: sudo logs its arguments and runs the command as it is; xdg-open writes down what
        // it was asked to open, and opens nothing. The key binding calls kovo by name, and the
        // snippet puts the tool folder last on PATH: this build's kovo comes first, before one
        // that a package installed on the machine.
        fs::create_directories(fakePrograms_);
        fs::create_symlink(builtProgram("kovo"), fakePrograms_ / "kovo");
        writeFile(fakePrograms_ / "sudo",
                  "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + sudoLog().string() +
                      "'\nwhile [ $# -gt 0 ]; do\n  case \"$1\" in\n    --user) shift 2 ;;\n"
                      "    --*) shift ;;\n    *) break ;;\n  esac\ndone\nexec \"$@\"\n",
                  fs::perms::owner_all);
        writeFile(fakePrograms_ / "xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + openedLog().string() + "'\n",
                  fs::perms::owner_all);
        fs::create_directories(home());
    }

    fs::path home() const { return root_ / "home"; }
    fs::path database() const { return root_ / "container" / "Korvane" / "db.sqlite"; }
    fs::path sudoLog() const { return root_ / "sudo-arguments"; }
    fs::path openedLog() const { return root_ / "opened"; }
    std::string toolDirectory() const {
        return missingTool_ ? (root_ / "uninstalled").string()
                            : korvane::helperToolDirectory(builtProgram("kovo"));
    }

    // Writes the start-up file as a user would (their lines, then the pasted snippets) and
    // starts the shell in its own terminal; returns once the first prompt shows. Without
    // `accountVariables`, LOGNAME and USER are left unset, as in many containers.
    const TmuxSession& startShell(const ShellCase& setup, const std::string& extraPrelude = "",
                                  bool accountVariables = true) {
        writeFile(home() / setup.startupFile,
                  extraPrelude + setup.prelude +
                      korvane::recordingSnippet(setup.shell, toolDirectory()) + "\n" +
                      korvane::searchKeyBindingSnippet(setup.shell) + "\n",
                  fs::perms::owner_read | fs::perms::owner_write);
        const std::string account = accountName();
        std::vector<std::string> environment{
            "HOME=" + home().string(),
            "PATH=" + fakePrograms_.string() + ":/usr/local/bin:/usr/bin:/bin",
            "LANG=C.UTF-8",
            "TERM=xterm-256color",
            "KORVANE_CONTAINER=" + (root_ / "container").string(),
            "TERM_SESSION_ID=kv-terminal"};
        if (accountVariables) {
            environment.insert(environment.end(), {"LOGNAME=" + account, "USER=" + account});
        }
        session_ = std::make_unique<TmuxSession>(root_ / "tmux", environment, home(),
                                                 std::vector<std::string>{setup.program, "-i"});
        EXPECT_TRUE(session_->waitForScreen([](const std::string& screen) {
            return screen.find("kv") != std::string::npos;
        })) << session_->screen();
        return *session_;
    }

    // Waits until `count` rows are stored and returns them all.
    std::vector<StoredCommand> waitForRows(size_t count) const {
        auto rows = waitForStoredCommands(database(), count);
        EXPECT_GE(rows.size(), count) << "screen:\n" << session_->screen();
        return rows;
    }

    // Waits until a row of each of `commands` is stored, where imports store rows too.
    void waitForCommands(const std::vector<std::string>& commands) const {
        const auto stored = texts(waitForStoredCommands(database(), commands));
        for (const std::string& command : commands) {
            EXPECT_NE(std::find(stored.begin(), stored.end(), command), stored.end())
                << command << " not stored; screen:\n"
                << session_->screen();
        }
    }

    TemporaryDirectory root_;
    // The snippets name a tool folder that is not there (Korvane was removed).
    bool missingTool_ = false;
    fs::path fakePrograms_ = root_ / "bin";
    std::unique_ptr<TmuxSession> session_;
};

std::vector<std::int64_t> numbers(const std::vector<StoredCommand>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& row : rows) {
        out.push_back(row.histId);
    }
    return out;
}

// Quotes, an expansion, backslashes, a line break and non-ASCII text: the stored command must
// be exactly what was typed.
const std::string awkwardCommand =
    "printf '%s\\n' \"it's \\\"quoted\\\" $(echo sub) back\\\\slash é 日本\" 'two\nlines'";

class EveryShellHook : public ShellHooks, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(EveryShellHook, StoresEachCommandWithItsContextOnce) {
    const ShellCase& setup = GetParam();
    const double started = secondsSince1970();
    const auto& shell = startShell(setup);
    const std::string shellName(korvane::shellName(setup.shell));

    shell.enter("cd /tmp");
    auto rows = waitForRows(1);
    shell.enter("false");
    rows = waitForRows(2);
    EXPECT_TRUE(shell.waitForScreen([](const std::string& screen) {
        return screen.find("[1]kv") != std::string::npos;
    })) << "the prompt lost the exit status:\n"
        << shell.screen();

    const double beforeSleep = secondsSince1970();
    shell.enter("sleep 1.2");
    rows = waitForRows(3);
    const double afterSleep = secondsSince1970();

    // Hidden from the shell's history by the leading space, so hidden from Korvane too; it
    // takes no number either.
    shell.enter(" echo hidden-by-space");
    shell.enter(awkwardCommand);
    rows = waitForRows(4);

    // Sourcing the start-up file again installs nothing twice: one row per command.
    shell.enter(setup.sourceAgain);
    shell.enter("echo after-second-source");
    rows = waitForRows(6);

    // The key binding leaves the typed line as it was, and the line is recorded when run.
    shell.type("echo kept-after-ctrl-g");
    shell.press("C-g");
    shell.press("Enter");
    rows = waitForRows(7);
    const std::string opened = readTextFile(openedLog());
    EXPECT_TRUE(opened.starts_with("kovo:") &&
                opened.find("kept-after-ctrl-g") != std::string::npos)
        << opened;

    std::vector<std::string> expected = {"cd /tmp",
                                         "false",
                                         "sleep 1.2",
                                         awkwardCommand,
                                         setup.sourceAgain,
                                         "echo after-second-source",
                                         "echo kept-after-ctrl-g"};
    if (::geteuid() == 0) {
        // A root shell started with sudo hands the tool to the invoking user through sudo.
        shell.enter(setup.setSudoUser);
        shell.enter("echo through-sudo");
        rows = waitForRows(9);
        expected.insert(expected.end(), {setup.setSudoUser, "echo through-sudo"});
        std::ifstream log(sudoLog());
        const std::string prefix =
            "--set-home --preserve-env=PWD,LOGNAME,USER,KOVO_SESSION,TERM_SESSION_ID --user "
            "kvinvoker " +
            (fs::path(toolDirectory()) / "kovo").string() + " record --shell " + shellName + " ";
        int calls = 0;
        for (std::string line; std::getline(log, line); ++calls) {
            EXPECT_TRUE(line.starts_with(prefix)) << line;
        }
        EXPECT_EQ(calls, 2);
    }

    ASSERT_THAT(texts(rows), ::testing::ElementsAreArray(expected));
    std::vector<std::int64_t> expectedNumbers;
    for (size_t number = 1; number <= expected.size(); ++number) {
        expectedNumbers.push_back(static_cast<std::int64_t>(number));
    }
    EXPECT_THAT(numbers(rows), ::testing::ElementsAreArray(expectedNumbers));

    EXPECT_EQ(rows[0].pwd, home().string());
    EXPECT_EQ(rows[0].toPwd, "/tmp");
    EXPECT_EQ(rows[1].pwd, "/tmp");
    EXPECT_EQ(rows[1].toPwd, "/tmp");
    EXPECT_EQ(rows[0].exitCode, 0);
    EXPECT_EQ(rows[1].exitCode, 1);
    EXPECT_EQ(rows[1].elapsed, 0);
    EXPECT_EQ(rows[2].exitCode, 0);
    // Whole seconds: at least the 1.2 slept, and no more than the test waited for the row.
    ASSERT_TRUE(rows[2].elapsed);
    EXPECT_GE(*rows[2].elapsed, 1);
    EXPECT_LE(static_cast<double>(*rows[2].elapsed), afterSleep - beforeSleep);
    EXPECT_GE(rows[2].timestamp, beforeSleep - 1);
    EXPECT_LE(rows[2].timestamp, afterSleep - 1);

    // One session per shell process: the terminal's session, the shell's process ID and the
    // time the snippet loaded.
    const std::regex sessionPattern("kv-terminal-" + std::to_string(shell.programProcessId()) +
                                    "-([0-9]+)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(rows[0].sessionId, match, sessionPattern)) << rows[0].sessionId;
    EXPECT_GE(std::stod(match[1]), started - 2);
    EXPECT_LE(std::stod(match[1]), secondsSince1970() + 2);
    for (const auto& row : rows) {
        EXPECT_EQ(row.sessionId, rows[0].sessionId);
        EXPECT_EQ(row.shell, shellName);
        EXPECT_EQ(row.user, accountName());
        EXPECT_EQ(row.host, hostName());
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, EveryShellHook, ::testing::Values(zshCase, bashCase, fishCase),
                         [](const auto& info) {
                             return std::string(korvane::shellName(info.param.shell));
                         });

// The strict options some users keep in their start-up file: an unset variable is an error
// (neither LOGNAME nor USER is set here), and in bash a failing DEBUG trap skips the command.
// The hooks load, every command runs, and the recorded ones are stored.
TEST_P(EveryShellHook, StrictShellOptionsNeitherStopCommandsNorLoseThem) {
    const ShellCase& setup = GetParam();
    const char* strict = setup.shell == Shell::bash  ? "set -u\nshopt -s extdebug\n"
                         : setup.shell == Shell::zsh ? "setopt nounset hist_ignore_space\n"
                                                     : "";
    const auto& shell = startShell(setup, strict, false);
    shell.enter("echo one");
    // Hidden from history, so not recorded; it must still run.
    shell.enter(" echo hidden-'ran'");
    shell.enter("echo two");
    EXPECT_TRUE(shell.waitForScreen([](const std::string& screen) {
        return screen.find("hidden-ran") != std::string::npos;
    })) << shell.screen();
    const auto rows = waitForRows(2);
    EXPECT_THAT(texts(rows), ::testing::ElementsAre("echo one", "echo two"));
    for (const auto& row : rows) {
        EXPECT_EQ(row.user, accountName());
    }
    EXPECT_EQ(shell.screen().find("unbound"), std::string::npos) << shell.screen();
    EXPECT_EQ(shell.screen().find("not set"), std::string::npos) << shell.screen();
}

// errexit: a failing line that errexit exempts (a list's first part, a negated command) ends no
// shell without the hook, and must end none with it; the next line still sees its status. fish
// has no such option: its row shows the same lines with nothing set.
struct ErrexitCase {
    const char* name;
    ShellCase shell;
    const char* options;
};

void PrintTo(const ErrexitCase& setup, std::ostream* out) {
    *out << setup.name;
}

class ErrexitShell : public ShellHooks, public ::testing::WithParamInterface<ErrexitCase> {};

TEST_P(ErrexitShell, ExemptFailuresKeepTheShellOpenAndTheirStatus) {
    const ShellCase& setup = GetParam().shell;
    const auto& shell = startShell(setup, GetParam().options);
    const std::vector<std::string> exempt = {"false && true", "[ -f ~/.nonexistent ] && echo yes",
                                             "! true"};
    std::vector<std::string> expected;
    for (size_t index = 0; index < exempt.size(); ++index) {
        const std::string shown = "echo status-" + std::string(setup.lastStatus) + "-" +
                                  std::to_string(index) + "-'shown'";
        shell.enter(exempt[index]);
        shell.enter(shown);
        const std::string wanted = "status-1-" + std::to_string(index) + "-shown";
        ASSERT_TRUE(shell.waitForScreen([&](const std::string& screen) {
            return screen.find(wanted) != std::string::npos;
        })) << wanted
            << " after " << exempt[index] << ":\n"
            << shell.screen();
        expected.insert(expected.end(), {exempt[index], shown});
    }
    const auto rows = waitForRows(expected.size());
    EXPECT_THAT(texts(rows), ::testing::ElementsAreArray(expected));
    for (size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(rows[index].exitCode, index % 2 == 0 ? 1 : 0) << rows[index].cmd;
    }
    // The prompt shows the failing status too.
    EXPECT_NE(shell.screen().find("[1]kv"), std::string::npos) << shell.screen();
}

INSTANTIATE_TEST_SUITE_P(
    Options, ErrexitShell,
    ::testing::Values(ErrexitCase{"BashSetE", bashCase, "set -e\n"},
                      ErrexitCase{"BashStrict", bashCase, "set -euo pipefail\nshopt -s extdebug\n"},
                      ErrexitCase{"ZshErrExit", zshCase, "setopt err_exit\n"},
                      ErrexitCase{"ZshErrExitErrReturn", zshCase, "setopt err_exit err_return\n"},
                      ErrexitCase{"Fish", fishCase, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Korvane was removed and the snippets stayed: the shell goes on without a word about it.
TEST_P(EveryShellHook, AMissingToolLeavesTheShellQuiet) {
    missingTool_ = true;
    const auto& shell = startShell(GetParam());
    shell.enter("echo one");
    shell.enter("echo two-'ran'");
    EXPECT_TRUE(shell.waitForScreen([](const std::string& screen) {
        return screen.find("two-ran") != std::string::npos;
    })) << shell.screen();
    EXPECT_EQ(shell.screen().find("kovo"), std::string::npos) << shell.screen();
}

// The shell setup's import line typed between two commands, where the hook records: every
// line is stored once. bash lists the running line, so the import stores it and the hook leaves
// it out; zsh and fish do not, so the hook records it.
TEST_P(EveryShellHook, EveryLineAroundTheImportLineIsStoredOnce) {
    const ShellCase& setup = GetParam();
    const auto& shell =
        startShell(setup, setup.shell == Shell::zsh
                              ? "HISTFILE=~/.zsh_history\nSAVEHIST=1000\nsetopt EXTENDED_HISTORY\n"
                              : "");
    const std::string line = korvane::importCommand(setup.shell, toolDirectory());
    shell.enter("echo first");
    waitForCommands({"echo first"});
    shell.enter(line);
    shell.enter("echo after-import");
    waitForCommands({line, "echo after-import"});
    EXPECT_TRUE(waitForRows(3).size() >= 3);
    // A late row of the hook has its chance.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto stored = texts(storedCommands(database()));
    for (const std::string& typed :
         {std::string("echo first"), line, std::string("echo after-import")}) {
        EXPECT_EQ(std::count(stored.begin(), stored.end(), typed), 1)
            << typed << " in " << ::testing::PrintToString(stored);
    }
}

// bash lists the running line, so the hook leaves to the import only a line that pipes this
// shell's own listing into it (however spaced, escaped or commented); a line that merely names
// a history, a pipe, kovo and an import is the hook's to store, once, with its folder and
// status.
TEST_F(ShellHooks, BashStoresEveryLineThatOnlyNamesAnImportOnce) {
    writeFile(home() / "history-backup.txt", "    1  1700000000 echo from-backup\n",
              fs::perms::owner_read | fs::perms::owner_write);
    const auto& shell = startShell(bashCase);
    const std::vector<std::string> named = {
        "cat ~/history-backup.txt | kovo import --shell bash",
        "history | grep 'kovo import'",
        "echo grep-history | grep history | tee /dev/null | cat; echo kovo import done",
        "echo 'history | kovo import now'",
        "false && history | kovo import --shell bash",
    };
    const std::string setupLine = korvane::importCommand(Shell::bash, toolDirectory());
    const std::vector<std::string> imports = {
        "HISTTIMEFORMAT=\"%s \"   \\history  1000000|kovo   import --shell bash   # again",
        "HISTTIMEFORMAT='%s ' h\\istory 1000000 | \"kov\"o import --shell bash",
    };
    for (const std::string& line : named) {
        shell.enter(line);
    }
    shell.enter("echo between");
    auto recorded = named;
    recorded.push_back("echo between");
    waitForCommands(recorded);
    for (const std::string& line : imports) {
        shell.enter(line);
    }
    shell.enter(setupLine);
    shell.enter("echo last");
    waitForCommands({"echo last"});
    // A late row of the hook has its chance.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto rows = storedCommands(database());
    const auto stored = texts(rows);
    for (const std::string& line : named) {
        EXPECT_EQ(std::count(stored.begin(), stored.end(), line), 1)
            << line << " in " << ::testing::PrintToString(stored);
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const StoredCommand& row) { return row.cmd == line; });
        if (row != rows.end()) {
            // Recorded by the hook, not listed later by an import.
            EXPECT_EQ(row->pwd, home().string()) << line;
            EXPECT_TRUE(row->exitCode.has_value()) << line;
        }
    }
    // The import lines are stored by their imports (how often, when several imports list one
    // another, is the import's matter), never by the hook.
    for (const std::string& line : {imports[0], imports[1], setupLine}) {
        EXPECT_NE(std::count(stored.begin(), stored.end(), line), 0)
            << line << " in " << ::testing::PrintToString(stored);
        EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [&](const StoredCommand& row) {
            return row.cmd == line && !row.pwd.empty();
        })) << line;
    }
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "echo last"), 1);
}

// Three ways in which a DEBUG-trap hook can lose or mislabel bash commands: a key binding
// (bind -x) runs between prompt and command; the user's PROMPT_COMMAND holds the text of a
// command; and a command hidden by ignorespace leaves the newest history entry in place.
TEST_F(ShellHooks, BashRecordsAfterKeyBindingsPromptCommandsAndHiddenCommands) {
    writeFile(home() / ".bash_history", "echo from-last-session\n",
              fs::perms::owner_read | fs::perms::owner_write);
    const auto& shell = startShell(bashCase, "PROMPT_COMMAND='history -a'\n");

    // The newest entry belongs to the last session, not to this hidden command.
    shell.enter(" echo first-hidden");
    shell.enter("echo one");
    // Hidden, and its text lies inside the newest entry.
    shell.enter(" echo on");
    // A repeat that ignoredups keeps out of history still ran.
    shell.enter("echo one");
    // Its text occurs in PROMPT_COMMAND.
    shell.enter("history");
    shell.type("echo after-key-binding");
    shell.press("C-g");
    shell.press("Enter");
    shell.enter("echo x; echo y");

    const auto rows = waitForRows(5);
    EXPECT_THAT(texts(rows), ::testing::ElementsAre("echo one", "echo one", "history",
                                                    "echo after-key-binding", "echo x; echo y"));
    EXPECT_THAT(numbers(rows), ::testing::ElementsAre(1, 2, 3, 4, 5));
}

// The hook starts the tool in the background after every command, and bash's runs before each
// one; the user's own last background job stays the one that $! ($last_pid) names and the only
// one in the job table, $? ($status) and the pipeline's statuses stay those of the user's
// command, and $_ its last argument, within a command line and on the next one.
TEST_P(EveryShellHook, KeepsTheUsersLastBackgroundJobAndStatus) {
    const auto& shell = startShell(GetParam());
    shell.enter(GetParam().startJob);
    std::string job;
    EXPECT_TRUE(shell.waitForScreen([&](const std::string& screen) {
        std::smatch match;
        if (!std::regex_search(screen, match, std::regex("\njob ([0-9]+) end"))) {
            return false;
        }
        job = match[1];
        return true;
    })) << shell.screen();
    shell.enter(GetParam().enterNewFolder);
    shell.enter("true | false");
    waitForRows(3);
    shell.enter(GetParam().showJobs);
    EXPECT_TRUE(shell.waitForScreen([&](const std::string& screen) {
        return screen.find("\nnow " + std::string(GetParam().shownAfterPipeline) + " " + job +
                           " 1 kv-b end") != std::string::npos;
    })) << "job "
        << job << ":\n"
        << shell.screen();
}

// A DEBUG trap that another tool set earlier in .bashrc: bash holds only one, and the hook must
// neither silence it nor change what it sees and decides. This one logs each command with the
// status before it and, with extdebug, keeps one command from running.
struct EarlierTrapCase {
    const char* name;
    const char* options;
    bool skippedCommandRuns;
};

void PrintTo(const EarlierTrapCase& setup, std::ostream* out) {
    *out << setup.name;
}

class BashEarlierDebugTrap : public ShellHooks,
                             public ::testing::WithParamInterface<EarlierTrapCase> {};

TEST_P(BashEarlierDebugTrap, KeepsRunningAndHooksStillRecord) {
    const std::string userTrap =
        std::string(GetParam().options) +
        "__user_trap() { printf '%s|%s\\n' \"$1\" \"$2\" >> ~/user-trap.log; "
        "[[ $1 != *skip-me* ]]; }\n"
        "trap '__user_trap \"$BASH_COMMAND\" \"$?\"' DEBUG\n";
    const auto& shell = startShell(bashCase, userTrap);
    shell.enter("false");
    shell.enter("echo one");
    shell.enter("echo skip-me-$((6 * 7))");
    shell.enter("echo two-'ran'");
    EXPECT_TRUE(shell.waitForScreen([](const std::string& screen) {
        return screen.find("two-ran") != std::string::npos;
    })) << shell.screen();

    const auto rows = waitForRows(4);
    EXPECT_THAT(texts(rows), ::testing::ElementsAre("false", "echo one", "echo skip-me-$((6 * 7))",
                                                    "echo two-'ran'"));
    EXPECT_THAT(numbers(rows), ::testing::ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(shell.screen().find("skip-me-42") != std::string::npos, GetParam().skippedCommandRuns)
        << shell.screen();
    const std::string seen = readTextFile(home() / "user-trap.log");
    EXPECT_THAT(seen, ::testing::HasSubstr("\nfalse|0\n"));
    EXPECT_THAT(seen, ::testing::HasSubstr("\necho one|1\n"));
    EXPECT_THAT(seen, ::testing::HasSubstr("\necho two-'ran'|"));
}

INSTANTIATE_TEST_SUITE_P(Options, BashEarlierDebugTrap,
                         ::testing::Values(EarlierTrapCase{"plain", "", true},
                                           EarlierTrapCase{"strict", "set -u\nshopt -s extdebug\n",
                                                           false}),
                         [](const auto& info) { return std::string(info.param.name); });

// zsh runs every function of precmd_functions after each command; the hook puts its own first
// and keeps all the others, whatever array options the user set before it.
class ZshPrecmdFunctions : public ShellHooks, public ::testing::WithParamInterface<const char*> {};

TEST_P(ZshPrecmdFunctions, KeepsEveryHookOfTheUser) {
    const std::string userHooks =
        std::string(GetParam()) +
        "__user_first() { print -r -- \"first|$?\" >> ~/user-hooks.log; }\n"
        "__user_second() { print -r -- \"second|$?\" >> ~/user-hooks.log; }\n"
        "precmd_functions=(__user_first __user_second)\n";
    const auto& shell = startShell(zshCase, userHooks);
    shell.enter("false");
    shell.enter("echo one");
    const auto rows = waitForRows(2);
    EXPECT_THAT(texts(rows), ::testing::ElementsAre("false", "echo one"));

    // The prompt after the last command shows once every precmd function has run.
    EXPECT_TRUE(shell.waitForScreen([](const std::string& screen) {
        return screen.find("one\n[0]kv") != std::string::npos;
    })) << shell.screen();
    // One line from each hook at the first prompt and after each command, each seeing the
    // command's own status.
    EXPECT_EQ(readTextFile(home() / "user-hooks.log"),
              "first|0\nsecond|0\nfirst|1\nsecond|1\nfirst|0\nsecond|0\n");
}

INSTANTIATE_TEST_SUITE_P(ArrayOptions, ZshPrecmdFunctions,
                         ::testing::Values("", "setopt ksh_arrays\n",
                                           "setopt ksh_arrays nounset sh_word_split\n"),
                         [](const auto& info) {
                             const std::string options = info.param;
                             return options.empty() ? "Default"
                                    : options.find("nounset") == std::string::npos
                                        ? "KshArrays"
                                        : "KshArraysNounset";
                         });

}  // namespace
