/*
 * Runs the built kovo program as a child process against a history seeded through DataService, and
 * checks what `search` and `search-ui` print, exit with and hand on. The KovoSearch fixture stores
 * a fixed set of rows in SetUp. Each test then starts kovo through runKovo, runProcess or
 * runKovoOnTerminal. searchEnvironment pins time zone and locale and unsets the session and
 * directory variables, so the expected timestamps and filters do not depend on the machine.
 * runKovoOnTerminal puts standard output on a pseudo-terminal, so the terminal-only paths
 * (highlighting, visible control characters) run, while the pipe tests see the stored text. The
 * search-ui tests put FakeOpener's xdg-open first on PATH and decode the URL it received with
 * queryItems.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "support/HistoryRow.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

// The test process's own environment: runKovoOnTerminal passes it to env(1), which then unsets and
// sets the option's variables on top of it.
extern char** environ;

using korvane::DatabaseValue;
using korvane::DataService;
using korvane::testing::builtProgram;
using korvane::testing::insertRow;
using korvane::testing::ProcessOptions;
using korvane::testing::ProcessResult;
using korvane::testing::runKovo;
using korvane::testing::runProcess;
using korvane::testing::TemporaryContainer;
using korvane::testing::TemporaryDirectory;

namespace {

// Codes the terminal tests expect directly before and after each highlighted word; no expected
// pipe output contains either.
const std::string red = "\x1b[0;31m";
const std::string reset = "\x1b[0m";

// One history row with the defaults most fixture rows share. A brace list gives number and command
// and overrides the trailing fields only as far as it reaches, so {1, "ls -la", std::nullopt}
// clears only the timestamp.
struct Row {
    int number;
    std::string cmd;
    std::optional<int64_t> timestamp = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
    std::string pwd = "/home/me";
    std::string sessionId = "s1";
};

// Stores a Row through insertRow. The id is the number zero-padded to 24 digits (5 becomes
// "000000000000000000000005"), the number is reused as histId and pwd as toPwd, so ids and histIds
// rise with the number given.
void insert(DataService& service, const Row& row) {
    char id[32];
    std::snprintf(id, sizeof id, "%024d", row.number);
    insertRow(service, {.id = id,
                        .histId = row.number,
                        .cmd = row.cmd,
                        .timestamp = row.timestamp,
                        .pwd = row.pwd,
                        .sessionId = row.sessionId,
                        .toPwd = row.pwd,
                        .elapsed = 0,
                        .deleted = std::nullopt});
}

// Options with exactly the given variables and none of searchEnvironment's fixed ones; the
// search-ui tests build theirs with it.
ProcessOptions withEnvironment(std::map<std::string, std::optional<std::string>> environment) {
    ProcessOptions options;
    options.environment = std::move(environment);
    return options;
}

// Fixed time zone and locale, no session, directory or NO_COLOR unless a test gives them.
ProcessOptions searchEnvironment(std::map<std::string, std::optional<std::string>> more = {}) {
    ProcessOptions options;
    options.environment = {{"TZ", "UTC"},
                           {"LC_ALL", "C"},
                           {"LANG", "C"},
                           {"NO_COLOR", std::nullopt},
                           {"KOVO_SESSION", std::nullopt},
                           {"TERM_SESSION_ID", std::nullopt},
                           {"PWD", std::nullopt}};
    // Entries of more replace the defaults by name, so {"PWD", "/home/me"} sets the directory the
    // defaults unset, and {"NO_COLOR", "1"} sets the variable they leave out.
    for (auto& [name, value] : more) {
        options.environment[name] = value;
    }
    return options;
}

// Splits on line feeds without keeping them; a trailing line feed adds no empty last line, so
// "a\nb\n" gives two lines and "" gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Runs the built kovo with standard output on a pseudo-terminal in raw mode (so that line
// feeds arrive unchanged) and returns what it wrote there.
std::string runKovoOnTerminal(const std::vector<std::string>& arguments,
                              const ProcessOptions& options) {
    int master = -1;
    int slave = -1;
    termios raw{};
    // openpty applies these settings to the new terminal, so raw mode is in force before kovo
    // writes anything.
    cfmakeraw(&raw);
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // The environment of the options applied by a shell-free wrapper: env(1).
    std::vector<std::string> argv = {"/usr/bin/env"};
    // env(1) reads its -u options before any NAME=VALUE, so every unset goes first and the
    // assignments after; both loops walk the same map in name order.
    for (const auto& [name, value] : options.environment) {
        if (!value) {
            argv.push_back("-u");
            argv.push_back(name);
        }
    }
    for (const auto& [name, value] : options.environment) {
        if (value) {
            argv.push_back(name + "=" + *value);
        }
    }
    // The program and the test's arguments follow the assignments, so env starts kovo with the
    // edited environment.
    argv.push_back(builtProgram("kovo").string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // posix_spawn needs a null-terminated array of writable char pointers; these point into argv's
    // strings, which outlive the call.
    std::vector<char*> pointers;
    for (auto& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to the terminal; standard input and error stay those of the test
    // process. The child closes its copy of the master, so only this process holds it.
    posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    if (spawned != 0) {
        ::close(master);
        throw std::runtime_error("cannot start kovo");
    }
    std::string output;
    char buffer[4096];
    // Reads until the terminal has no writers left. A read interrupted by a signal is retried; any
    // other end or error stops the loop.
    while (true) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the last writer closed the terminal
        }
    }
    ::close(master);
    // Reaps kovo after its output is drained; its status is not part of the result, so the
    // terminal tests check only the text.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return output;
}

// The decoded query items of a "kovo:?..." URL, in order.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& url) {
    // Turns each %XY into the byte with that hex value and copies everything else, '+' included; a
    // '%' without two characters after it stays as it is. For example "a%26b" becomes "a&b".
    const auto decode = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> items;
    const std::string prefix = "kovo:?";
    // A string without the prefix yields no items, which fails any comparison against a non-empty
    // list.
    if (url.rfind(prefix, 0) != 0) {
        return items;
    }
    std::istringstream stream(url.substr(prefix.size()));
    // Splitting on '&' comes before decoding, so an encoded %26 inside a value cannot split it.
    // Name and value are then decoded separately, and an item without '=' gets an empty value, so
    // "search" and "search=" both give {"search", ""}.
    for (std::string item; std::getline(stream, item, '&');) {
        const auto equals = item.find('=');
        items.emplace_back(decode(item.substr(0, equals)),
                           equals == std::string::npos ? "" : decode(item.substr(equals + 1)));
    }
    return items;
}

// A stand-in for xdg-open, first on PATH, that records its arguments (one per line after
// their count) and where its standard streams lead.
class FakeOpener {
  public:
    // The script writes its argument count, then each argument on its own line, then the three
    // lines readlink prints for its standard input, output and error; with one argument the record
    // is five lines. It writes to a .part file and then renames it, so the record appears only
    // when complete and waitForRecord never reads half of it.
    FakeOpener() {
        const auto script = directory_ / "xdg-open";
        const std::string file = record().string();
        std::ofstream(script) << "#!/bin/sh\n"
                                 "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                 "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                                 "  echo \"$streams\"\n"
                                 "} > '"
                              << file << ".part'\nmv '" << file << ".part' '" << file << "'\n";
        // owner_all replaces all permission bits and makes the script executable by its owner,
        // which a lookup on PATH needs before it can run it.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // The fake's directory comes first, so a lookup of xdg-open finds it before any other; when
    // the test's environment has no PATH, a fixed fallback is appended.
    std::string path() const {
        const char* inherited = std::getenv("PATH");
        return directory_.path().string() + ":" + (inherited ? inherited : "/usr/bin:/bin");
    }

    // The recorded lines, once the opener has run (it is not waited for).
    std::vector<std::string> waitForRecord() const {
        // Polls every 20 ms for up to 20 seconds, since kovo does not wait for the opener. On
        // timeout an empty list comes back, which makes the callers' size assertions fail instead
        // of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(record())) {
            if (std::chrono::steady_clock::now() > deadline) {
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(record());
        std::stringstream content;
        content << in.rdbuf();
        return linesOf(content.str());
    }

  private:
    // Both the script and its record live in directory_, which lasts as long as the FakeOpener.
    std::filesystem::path record() const { return directory_ / "record"; }
    TemporaryDirectory directory_;
};

// Fixture whose SetUp seeds the history that each test reads. container_ is a member, so it exists
// before SetUp runs and until the test ends; one test reads its Logs directory.
class KovoSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        // The service is local, so it is destroyed at the end of SetUp, before any test starts
        // kovo.
        DataService service;
        // Rows 1 to 6 cover a missing start time, another session and directory (row 2, s2 under
        // /home/me/src), an empty command, a directory that begins with the text /home/me without
        // being under it (row 4, /home/meow), a stored line feed and stored control characters.
        insert(service, {1, "ls -la", std::nullopt});
        insert(service, {2, "git status", 1'700'000'000, "/home/me/src", "s2"});
        insert(service, {3, "", 1'700'000'001});  // a session start
        insert(service, {4, "git push origin", 1'700'000'060, "/home/meow"});
        insert(service, {5, "printf 'a\nb'", 1'700'000'120});
        insert(service, {6, "echo \x1b[2J\x07 \xc2\x9b tab\there", 1'700'000'180});
        // Eleven make rows, 10 to 20, so a search without words has more than ten to choose from;
        // row n starts at 1'700'000'200 + n.
        for (int n = 10; n < 21; ++n) {
            insert(service, {n, "make step" + std::to_string(n), 1'700'000'200 + n});
        }
        // A row marked deleted, with no command, time, directory or session; no expected output in
        // these tests contains it.
        service.execute(
            "INSERT INTO history (id, ckRecordId, deleted) VALUES ('999999999999999999999999', "
            "'r', 1)");
    }

    TemporaryContainer container_;
};

}  // namespace

// Ten lines are expected, from step20 down to step11: step20 at 1'700'000'220 is 220 seconds after
// 22:13:20, so 22:17:00, and step11 at 1'700'000'211 gives 22:16:51. Output goes into a pipe, so
// no escape byte may appear.
TEST_F(KovoSearch, WithoutWordsPrintsTenNewestCommandsWithoutColour) {
    const auto result = runKovo({"search"}, searchEnvironment());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
    const auto lines = linesOf(result.standardOutput);
    ASSERT_EQ(lines.size(), 10u) << result.standardOutput;
    EXPECT_EQ(lines.front(), "2023-11-14 22:17:00 make step20");
    EXPECT_EQ(lines.back(), "2023-11-14 22:16:51 make step11");
    EXPECT_EQ(result.standardOutput.find('\x1b'), std::string::npos);
}

// Each case runs kovo into a pipe with searchEnvironment plus its own variables. Row 4 at
// 1'700'000'060 prints as 22:14:20; two words must both match, so "git push" leaves out git
// status; PWD /home/me/ keeps row 2 under /home/me/src but not row 4 in /home/meow; an empty
// KOVO_SESSION gives way to TERM_SESSION_ID.
TEST_F(KovoSearch, LinesFollowTheOptions) {
    const struct {
        std::vector<std::string> arguments;
        std::map<std::string, std::optional<std::string>> environment;
        std::string output;
    } cases[] = {
        // Into a pipe, without colour codes.
        {{"search", "git"},
         {},
         "2023-11-14 22:14:20 git push origin\n2023-11-14 22:13:20 git status\n"},
        {{"search", "--no-highlights", "git", "push"}, {}, "2023-11-14 22:14:20 git push origin\n"},
        {{"search", "--no-timestamps", "git push"}, {}, "git push origin\n"},
        {{"search", "--no-timestamps", "--no-highlights", "-l", "2", "git"},
         {},
         "git push origin\ngit status\n"},
        {{"search", "--limit", "1", "git"}, {}, "2023-11-14 22:14:20 git push origin\n"},
        // A command without a start time, and one that holds a line feed, exactly as stored.
        {{"search", "ls"}, {}, "0000-00-00 00:00:00 ls -la\n"},
        {{"search", "--no-timestamps", "--no-highlights", "printf"}, {}, "printf 'a\nb'\n"},
        // Into a pipe, control characters go out as stored, also around a match inside them.
        {{"search", "--no-timestamps", "--no-highlights", "echo"},
         {},
         "echo \x1b[2J\x07 \xc2\x9b tab\there\n"},
        {{"search", "--no-timestamps", "2J"}, {}, "echo \x1b[2J\x07 \xc2\x9b tab\there\n"},
        {{"search", "--current-session", "--no-timestamps", "--no-highlights", "git"},
         {{"KOVO_SESSION", "s2"}},
         "git status\n"},
        {{"search", "--current-session", "--no-timestamps", "--no-highlights", "git"},
         {{"KOVO_SESSION", ""}, {"TERM_SESSION_ID", "s2"}},
         "git status\n"},
        {{"search", "--current-pwd", "--no-timestamps", "--no-highlights", "git"},
         {{"PWD", "/home/me/"}},
         "git status\n"},
        {{"search", "--current-pwd", "--current-session", "--no-timestamps", "-l", "100"},
         {{"PWD", "/home/me"}, {"KOVO_SESSION", "s2"}},
         "git status\n"},
        // Unbalanced quote: the words are searched as plain words.
        {{"search", "--no-timestamps", "--no-highlights", "\"push"}, {}, "git push origin\n"},
        {{"search", "nothing-like-this"}, {}, ""},
    };
    // described names the arguments in each failure message, since all cases share one test.
    for (const auto& c : cases) {
        const auto result = runKovo(c.arguments, searchEnvironment(c.environment));
        std::string described;
        for (const auto& argument : c.arguments) {
            described += argument + " ";
        }
        EXPECT_EQ(result.status, 0) << described;
        EXPECT_EQ(result.standardOutput, c.output) << described;
        EXPECT_EQ(result.standardError, "") << described;
    }
}

// Words that are not valid full-text syntax fail once before they are searched as plain
// words; SQLite's complaint quotes them, and what a user searches for is history.
TEST_F(KovoSearch, SearchedWordsNeverReachTheLogs) {
    // Each query wraps the marker word hunter2 in text the full-text syntax rejects; every run
    // must still succeed before the logs are read.
    for (const std::string query : {"push hunter2)", "hunter2:push", "push (hunter2"}) {
        const auto result = runKovo({"search", "--no-timestamps", query}, searchEnvironment());
        EXPECT_EQ(result.status, 0) << query;
    }
    size_t files = 0;
    // At least one log file must exist, or the marker's absence would prove nothing.
    for (const auto& entry : std::filesystem::directory_iterator(container_.path() / "Logs")) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        ++files;
        EXPECT_EQ(text.str().find("hunter2"), std::string::npos) << entry.path() << text.str();
    }
    EXPECT_GT(files, 0u) << "nothing was logged";
}

// No session variable is set and PWD is unset, so both filters are dropped: one line on standard
// error, and both git rows, from two sessions and two directories, in the output.
TEST_F(KovoSearch, UnknownSessionIsReportedAndAllSessionsSearched) {
    const auto result = runKovo({"search", "--current-session", "--current-pwd", "--no-timestamps",
                                 "--no-highlights", "git"},
                                searchEnvironment());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "The current session is not known\n");
    EXPECT_EQ(result.standardOutput, "git push origin\ngit status\n");
}

// A word to search that begins with "-" is taken for an option; the error shows the line again
// with "--" where the words to search begin, options and their values kept before it. A line
// that an option after the words still fits is searched, with the same advice as a note.
TEST_F(KovoSearch, AWordThatLooksLikeAnOptionGetsTheLineWithTheEndOfOptions) {
    // Status 64 is sysexits' EX_USAGE. Cases with searched false expect it, no output, and the
    // advice line followed by the usage text on standard error; "head -l3" still searches, so its
    // advice is a note with status 0. The advice quotes words for the shell, so "it's" comes back
    // as 'it'\''s'.
    const struct {
        std::vector<std::string> arguments;
        std::string advice;
        bool searched;
    } cases[] = {
        {{"search", "rm", "-rf"}, "kovo search -- rm -rf", false},
        {{"search", "--limit", "3", "-x", "it's"}, "kovo search --limit 3 -- -x 'it'\\''s'", false},
        {{"search", "-l5", "--no-timestamps", "--color"},
         "kovo search -l5 --no-timestamps -- --color",
         false},
        // -l takes "a" for its number, and "3" after "head"; after "ls" it finds none.
        {{"search", "ls", "-la"}, "kovo search -- ls -la", false},
        {{"search", "head", "-l3"}, "kovo search -- head -l3", true},
        {{"search", "ls", "-l"}, "kovo search -- ls -l", false},
        {{"search", "--no-timestamps", "ls", "-l"}, "kovo search --no-timestamps -- ls -l", false},
    };
    const std::string says =
        "Words that begin with \"-\" are read as options; \"--\" ends the options: ";
    for (const auto& [arguments, advice, searched] : cases) {
        const auto result = runKovo(arguments, searchEnvironment());
        if (searched) {
            EXPECT_EQ(result.status, 0) << advice;
            EXPECT_EQ(result.standardError, says + advice + "\n");
            continue;
        }
        EXPECT_EQ(result.status, 64) << advice;
        EXPECT_EQ(result.standardOutput, "") << advice;
        // The advice must sit on its own line, directly before the usage text.
        EXPECT_NE(result.standardError.find("\n" + says + advice + "\nUsage: kovo search "),
                  std::string::npos)
            << result.standardError;
    }
    // With "--" the words are searched.
    const auto searched = runKovo({"search", "--", "rm", "-rf"}, searchEnvironment());
    // With "--" in front, "rm" and "-rf" are both words, and the search exits 0 though no row
    // holds them.
    EXPECT_EQ(searched.status, 0) << searched.standardError;
}

// kovo's own options after the words, written as its help writes them, are searched with and
// bring no advice: its line would search the option's words instead.
TEST_F(KovoSearch, OwnOptionsAfterTheWordsAreTakenWithoutAdvice) {
    // Without the limit each line would return both git rows; a single line feed shows the limit
    // after the words was applied, and an empty standard error shows no advice was given.
    const std::vector<std::string> lines[] = {
        {"search", "git", "-l", "1"},
        {"search", "git", "--limit", "1"},
        {"search", "git", "--limit=1"},
        {"search", "git", "--no-timestamps", "-l", "1"},
    };
    for (const auto& arguments : lines) {
        const auto result = runKovo(arguments, searchEnvironment());
        EXPECT_EQ(result.status, 0) << arguments.back();
        EXPECT_EQ(result.standardError, "") << arguments.back();
        // One line: the limit was taken.
        EXPECT_EQ(std::count(result.standardOutput.begin(), result.standardOutput.end(), '\n'), 1)
            << result.standardOutput;
    }
}

// Each value is a usage error with no output; "1.5" and "0x" start like numbers but are not whole
// ones.
TEST_F(KovoSearch, LimitMustBeAWholeNumber) {
    for (const char* value : {"ten", "1.5", "0x"}) {
        const auto result = runKovo({"search", "--limit", value}, searchEnvironment());
        EXPECT_EQ(result.status, 64) << value;
        EXPECT_EQ(result.standardOutput, "") << value;
    }
}

// On a terminal, row 6's escape, bell and the two bytes after them come out in caret and M- form
// while the tab stays and the match is coloured; row 5's stored line feed still comes out
// unchanged.
TEST_F(KovoSearch, TerminalShowsStoredControlCharactersVisibly) {
    const auto output =
        runKovoOnTerminal({"search", "--no-timestamps", "echo"}, searchEnvironment());
    EXPECT_EQ(output, red + "echo" + reset + " ^[[2J^G M-^[ tab\there\n");
    const auto plain = runKovoOnTerminal({"search", "--no-timestamps", "--no-highlights", "printf"},
                                         searchEnvironment());
    EXPECT_EQ(plain, "printf 'a\nb'\n");
}

// Direction controls would show a stored command reordered, as another command; each is shown
// by its code point instead, whatever it is next to.
TEST_F(KovoSearch, TerminalShowsDirectionControlsVisibly) {
    {
        // The service is destroyed at the end of this block, before kovo runs; rows 30 and 31 take
        // Row's default time, directory and session.
        DataService service;
        insert(service, {30, "echo safe \u202E txt.exe"});
        insert(service,
               {31,
                "echo \u202A\u202B\u202C\u202D|\u2066\u2067\u2068\u2069|\u200E\u200F\u061C|"
                "\u2065\u202F\u200D\u061B"});
    }
    const auto output = runKovoOnTerminal({"search", "--no-timestamps", "--no-highlights", "echo"},
                                          searchEnvironment());
    // Each listed control becomes <U+XXXX>, while the code points after the last bar are expected
    // unchanged. The expected order puts rows 31 and 30 before row 6, although row 6's time is
    // later.
    EXPECT_EQ(output,
              "echo <U+202A><U+202B><U+202C><U+202D>|<U+2066><U+2067><U+2068><U+2069>|"
              "<U+200E><U+200F><U+061C>|\u2065\u202F\u200D\u061B\n"
              "echo safe <U+202E> txt.exe\n"
              "echo ^[[2J^G M-^[ tab\there\n");
    // Into a pipe the command comes out as stored.
    const auto piped =
        runKovo({"search", "--no-timestamps", "--limit", "1", "safe"}, searchEnvironment());
    // Through a pipe, --limit 1 and the word safe give row 30 with its control character as
    // stored.
    EXPECT_EQ(piped.standardOutput, "echo safe \u202E txt.exe\n");
}

// Colour only on a terminal, and there not when NO_COLOR holds a value or highlights are off.
TEST_F(KovoSearch, TerminalHighlightsMatchesUnlessAskedNotTo) {
    // NO_COLOR holding an empty string still colours; only a value turns colour off. Each matched
    // word is wrapped on its own, so "git push" gets one pair of codes around git and one around
    // push, none around the blank.
    const struct {
        std::vector<std::string> arguments;
        std::map<std::string, std::optional<std::string>> environment;
        std::string output;
    } cases[] = {
        {{"search", "git"},
         {},
         "2023-11-14 22:14:20 " + red + "git" + reset + " push origin\n2023-11-14 22:13:20 " + red +
             "git" + reset + " status\n"},
        {{"search", "--no-timestamps", "git push"},
         {},
         red + "git" + reset + " " + red + "push" + reset + " origin\n"},
        {{"search", "--limit", "1", "git"},
         {},
         "2023-11-14 22:14:20 " + red + "git" + reset + " push origin\n"},
        {{"search", "ls"}, {}, "0000-00-00 00:00:00 " + red + "ls" + reset + " -la\n"},
        {{"search", "--no-timestamps", "git push"},
         {{"NO_COLOR", ""}},
         red + "git" + reset + " " + red + "push" + reset + " origin\n"},
        {{"search", "--no-timestamps", "git push"}, {{"NO_COLOR", "1"}}, "git push origin\n"},
        {{"search", "--no-timestamps", "--no-highlights", "git push"}, {}, "git push origin\n"},
    };
    for (const auto& c : cases) {
        std::string described;
        for (const auto& argument : c.arguments) {
            described += argument + " ";
        }
        // Variables join the description as NAME=value, with (unset) for those the case removes.
        for (const auto& [name, value] : c.environment) {
            described += name + "=" + value.value_or("(unset)");
        }
        EXPECT_EQ(runKovoOnTerminal(c.arguments, searchEnvironment(c.environment)), c.output)
            << described;
    }
}

TEST_F(KovoSearch, StoredMarkerWordsArePrintedAsStored) {
    // Row 30 starts at 1'700'000'500, later than every fixture row, so --limit 1 returns it both
    // without words and with echo.
    const std::string command = "echo KORVANE_HIGHLIGHT_START not a match KORVANE_HIGHLIGHT_END";
    {
        DataService service;
        insert(service, {30, command, 1'700'000'500});
    }
    const auto piped = runKovo({"search", "--no-timestamps", "--limit", "1"}, searchEnvironment());
    EXPECT_EQ(piped.standardOutput, command + "\n");
    const auto searched =
        runKovo({"search", "--no-timestamps", "--limit", "1", "echo"}, searchEnvironment());
    EXPECT_EQ(searched.standardOutput, command + "\n");
    // On a terminal only the searched word echo is coloured; substr(4) is the command after those
    // four letters, marker words included, unchanged.
    EXPECT_EQ(runKovoOnTerminal({"search", "--no-timestamps", "--limit", "1", "echo"},
                                searchEnvironment()),
              red + "echo" + reset + command.substr(4) + "\n");
}

// The recursive query adds rows 100 to 20099, 20000 in all, each command "echo " plus 200 hex
// digits plus its number; these ids and histIds stay clear of the fixture's.
TEST_F(KovoSearch, ClosedPipeEndsQuietly) {
    // Far more output than a pipe holds, so that kovo is still writing when head has gone.
    DataService().execute(
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 20099)\n"
        "INSERT INTO history (id, histId, cmd, timestamp, pwd, sessionId, user, host)\n"
        "SELECT printf('%024d', i), i, 'echo ' || hex(zeroblob(100)) || i, 1700000000, '/', "
        "'s1', 'me', 'box' FROM n");
    TemporaryDirectory scratch;
    const auto errors = scratch / "errors";
    // bash runs kovo as $0 with standard error going to the file $1; head takes one line and
    // exits, and PIPESTATUS[0] prints kovo's status, not head's.
    const auto result = runProcess(
        {"/bin/bash", "-c",
         "\"$0\" search -l 100000 2>\"$1\" | head -n 1 >/dev/null; echo ${PIPESTATUS[0]}",
         builtProgram("kovo").string(), errors.string()},
        searchEnvironment());
    EXPECT_EQ(result.status, 0);
    const std::string status = result.standardOutput;
    // 0 if kovo finished writing before head left, 141 (128 plus SIGPIPE's 13) if that signal
    // ended it; either way nothing may reach the error file.
    EXPECT_TRUE(status == "0\n" || status == "141\n") << status;
    EXPECT_EQ(std::filesystem::file_size(errors), 0u);
}

// Results that cannot be written (a full disk) fail the run instead of ending it as a
// search that found them; `version` likewise.
TEST_F(KovoSearch, UnwritableOutputFails) {
    // Each command writes to /dev/full, where writes fail with ENOSPC. exec makes the shell's
    // status kovo's, and "sh" fills $0, so "$@" is kovo and its arguments.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"search", "git"}, std::vector<std::string>{"version"}}) {
        SCOPED_TRACE(arguments.front());
        std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh",
                                            builtProgram("kovo").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = runProcess(command, searchEnvironment());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.standardError,
                  "Error: Cannot write to standard output: No space left on device\n");
    }
    // A search that finds nothing writes nothing, and so cannot fail to.
    const auto nothing = runProcess({"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh",
                                     builtProgram("kovo").string(), "search", "nothing-like-this"},
                                    searchEnvironment());
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.standardError, "");
    // A closed standard output is nobody reading, as a closed pipe is: no error.
    const auto closed = runProcess(
        {"/bin/sh", "-c", "exec \"$@\" >&-", "sh", builtProgram("kovo").string(), "search", "git"},
        searchEnvironment());
    // >&- starts kovo with standard output closed; it must exit 0 and write nothing to standard
    // error.
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.standardError, "");
}

// The words carry &, =, #, ?, %, +, a double blank and a non-ASCII letter, and the session and
// directory carry text shaped like further query items. Exactly three decoded items must come
// back, so each value was encoded on its own.
TEST(KovoSearchUI, OpensTheURLWithOneArgumentAndShowsIt) {
    TemporaryContainer container;
    FakeOpener opener;
    const std::vector<std::string> words = {"a&b=c", "#?%+", "two  blanks", "na\u00efve"};
    std::vector<std::string> arguments = {"search-ui", "--current-session", "--current-pwd",
                                          "--show-url"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const auto result = runKovo(arguments, withEnvironment({{"PATH", opener.path()},
                                                            {"KOVO_SESSION", "s&sessionID=x"},
                                                            {"PWD", "/tmp/dir with space&pwd=/"}}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
    ASSERT_EQ(result.standardOutput.rfind("URL: ", 0), 0u) << result.standardOutput;
    ASSERT_EQ(result.standardOutput.back(), '\n');
    // Drops the five characters "URL: " and the final line feed.
    const std::string url = result.standardOutput.substr(5, result.standardOutput.size() - 6);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"search", "a&b=c #?%+ two  blanks na\u00efve"},
        {"sessionID", "s&sessionID=x"},
        {"pwd", "/tmp/dir with space&pwd=/"},
    };
    EXPECT_EQ(queryItems(url), expected) << url;
    // Blank, # and + must all be percent-encoded, not sent as they are.
    EXPECT_EQ(url.find_first_of(" #+"), std::string::npos) << url;

    // One argument, the very URL printed, and all three of the opener's standard streams on
    // /dev/null.
    const auto record = opener.waitForRecord();
    ASSERT_EQ(record.size(), 5u);
    EXPECT_EQ(record[0], "1");
    EXPECT_EQ(record[1], url);
    for (size_t stream = 2; stream < 5; ++stream) {
        EXPECT_EQ(record[stream], "/dev/null") << stream - 2;
    }
}

// Without --show-url nothing is printed; the opener still gets a URL whose only item is an empty
// search.
TEST(KovoSearchUI, WithoutWordsOrFlagsSendsAnEmptySearch) {
    TemporaryContainer container;
    FakeOpener opener;
    const auto result = runKovo({"search-ui"}, withEnvironment({{"PATH", opener.path()}}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
    const auto record = opener.waitForRecord();
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[1], "kovo:?search=");
}

TEST(KovoSearchUI, MissingSessionAndDirectoryAreReportedAndLeftOut) {
    TemporaryContainer container;
    FakeOpener opener;
    // Both session variables are unset and PWD is empty: each missing value is reported on
    // standard error, and the URL keeps only the search item.
    const auto result =
        runKovo({"search-ui", "--current-session", "--current-pwd", "--show-url", "ls"},
                withEnvironment({{"PATH", opener.path()},
                                 {"KOVO_SESSION", std::nullopt},
                                 {"TERM_SESSION_ID", std::nullopt},
                                 {"PWD", ""}}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError,
              "The current session is not known\nSessionID is not found\n"
              "Current Working Directory is not found\n");
    EXPECT_EQ(result.standardOutput, "URL: kovo:?search=ls\n");
    const auto record = opener.waitForRecord();
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[1], "kovo:?search=ls");
}

// PATH holds only a script that exits 3; kovo must end with status 1, print nothing, and name that
// status in its error.
TEST(KovoSearchUI, AnOpenerThatFailsIsReportedWithItsStatus) {
    TemporaryContainer container;
    TemporaryDirectory path;
    // As xdg-open ends when no application is registered for the address.
    std::ofstream(path / "xdg-open") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(path / "xdg-open", std::filesystem::perms::owner_all);
    const auto result =
        runKovo({"search-ui", "git"}, withEnvironment({{"PATH", path.path().string()}}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError,
              "Error: xdg-open could not open the address (it ended with status 3): no "
              "application is registered for it, or the one registered failed.\n");
}

TEST(KovoSearchUI, AnOpenerThatCannotStartFailsWithOneErrorLine) {
    TemporaryContainer container;
    // Either no xdg-open is on PATH or one is there without execute permission. Both fail to
    // start, give status 1 and one error line naming the system's reason, and the URL is printed
    // before that error.
    struct OpenerCase {
        std::string name;
        bool present;  // an xdg-open without execute permission, else none at all
        std::string reason;
    };
    const std::vector<OpenerCase> cases{
        {"no xdg-open on PATH", false, "No such file or directory"},
        {"xdg-open not executable", true, "Permission denied"},
    };
    for (const OpenerCase& opener : cases) {
        SCOPED_TRACE(opener.name);
        TemporaryDirectory path;
        if (opener.present) {
            std::ofstream(path / "xdg-open") << "#!/bin/sh\n";
            std::filesystem::permissions(
                path / "xdg-open",
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        const auto result = runKovo({"search-ui", "--show-url", "git"},
                                    withEnvironment({{"PATH", path.path().string()}}));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.standardOutput, "URL: kovo:?search=git\n");
        EXPECT_EQ(result.standardError,
                  "Error: No program could open the application: cannot start xdg-open (" +
                      opener.reason + ")\n");
    }
}
