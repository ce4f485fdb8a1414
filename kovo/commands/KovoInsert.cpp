/*
 * Records one shell history line as a row in the shared database. run() fills option defaults,
 * reads and checks standard input, and trims one final line feed. It then repairs the options to
 * UTF-8 and hands the text to insertLine(). insertLine() parses the line for the shell's format
 * and uses the session's newest row to tell a session start from a repeat. It numbers fish lines
 * itself, applies the exclude expression and saves the row, taking the duration from elapsed();
 * trace() prints the steps only under --verbose.
 */
#include "kovo/commands/KovoInsert.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <limits>
#include <variant>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/ObjectID.h"
#include "KorvaneKit/support/Utf8.h"
#include "kovo/ArgumentsDescription.h"
#include "kovo/Environment.h"
#include "kovo/OptionDefaults.h"
#include "kovo/StandardInput.h"
#include "kovo/TerminalOutput.h"

namespace kovo {
namespace {

// A value outside the three cases also reaches the final return and gives "zsh".
const char* formatName(HistoryLineFormat format) {
    switch (format) {
        case HistoryLineFormat::bash:
            return "bash";
        case HistoryLineFormat::fish:
            return "fish";
        case HistoryLineFormat::zsh:
            break;
    }
    return "zsh";
}

// A variable of the environment as valid UTF-8 (the shell hands over bytes).
std::optional<std::string> environment(const char* name) {
    if (const char* value = std::getenv(name)) {
        return korvane::repairingUtf8(value);
    }
    return std::nullopt;
}

// An absent value prints as empty text, so recordDescription() then shows "exitCode: " with
// nothing after it.
std::string optionalNumber(const std::optional<int64_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

std::string recordDescription(const korvane::HistoryItem& item, int64_t startSeconds) {
    // The start is printed as whole seconds with ".0" appended, so 12 is shown as "12.0".
    return "Inserting:\nid: " + item.id() + "\nhistId: " + std::to_string(item.histId()) +
           "\ncmd: " + item.cmd() + "\ntimestamp: " + std::to_string(startSeconds) + ".0" +
           "\npwd: " + item.pwd() + "\nsessionId: " + item.sessionId() + "\nuser: " + item.user() +
           "\nhost: " + item.host() + "\nexitCode: " + optionalNumber(item.exitCode()) +
           "\ntoPwd: " + item.toPwd() + "\nelapsed: " + optionalNumber(item.elapsed()) +
           "\nshell: " + item.shell() + "\n";
}

}  // namespace

// Only the four options whose CLI::Option pointer is kept get a default in run(); exit code, both
// durations and verbose stay unset (or false) when left out.
void KovoInsert::declare(CLI::App& command) {
    // -h asks for help, as in every other command; the host is named by --hostname alone.
    sessionOption_ = command.add_option("-s,--session", session_, "set session identifier");
    usernameOption_ = command.add_option("-u,--username", username_, "set username");
    hostnameOption_ = command.add_option("--hostname", hostname_, "set hostname");
    shellOption_ = command.add_option("--shell", shell_, "set shell");
    command.add_option("--exit-code", exitCode_, "set exit code of inserted command");
    command.add_option("--duration-seconds", durationSeconds_,
                       "set the duration (in seconds) of inserted command");
    command.add_option("--duration-milliseconds", durationMilliseconds_,
                       "set the duration (in milliseconds) of inserted command");
    command.add_flag("--verbose", verbose_, "verbose output");
}

void KovoInsert::trace(const std::string& text) const {
    if (verbose_) {
        writeStandardOutput(text);
    }
}

void KovoInsert::run() {
    // Defaults are filled first, so the UTF-8 repair further down covers them as well.
    defaultWhenLeftOut(*sessionOption_, session_, defaultTerminalSession);
    defaultWhenLeftOut(*usernameOption_, username_, defaultUserName);
    // Linux has no separate user-visible computer name: the host name is the one.
    defaultWhenLeftOut(*hostnameOption_, hostname_, hostName);
    defaultWhenLeftOut(*shellOption_, shell_, defaultShell);
    trace("DEBUG: args = " + argumentsDescription(processArguments()) + "\n");
    trace("DEBUG: kovo received input\n");
    std::string text = readStandardInput();
    // Empty input is reported and ignored; run() still returns normally.
    if (text.empty()) {
        writeStandardError("kovo did not received any data\n");
        return;
    }
    if (!korvane::isValidUtf8(text)) {
        // Ill-formed UTF-8 is refused rather than repaired, and nothing is stored.
        writeStandardError("kovo failed to parse inserted string as Unicode (UTF-8)\n");
        return;
    }
    // One final line feed goes; a final CR LF is one character that is not a line feed.
    if (text.back() == '\n' && !(text.size() >= 2 && text[text.size() - 2] == '\r')) {
        // For example, "ls\n" becomes "ls", while "ls\r\n" stays whole.
        text.pop_back();
    }
    trace("DEBUG: kovo received input: " + text + "\n");
    // Options and their defaults come from the shell as bytes; the database holds valid UTF-8.
    for (std::string* value : {&session_, &username_, &hostname_, &shell_}) {
        *value = korvane::repairingUtf8(*value);
    }
    insertLine(historyLineFormatForShell(shell_), text);
}

std::optional<int64_t> KovoInsert::elapsed(HistoryLineFormat format, bool sessionStart,
                                           std::optional<int64_t> lineDuration) const {
    // Outside fish, a session start row gets no duration at all, whatever the options say.
    if (format != HistoryLineFormat::fish && sessionStart) {
        return std::nullopt;
    }
    // Milliseconds win over seconds and over the line's own duration, so 2500 gives 2.
    if (durationMilliseconds_) {
        return *durationMilliseconds_ / 1000;  // truncates toward zero
    }
    switch (format) {
        case HistoryLineFormat::fish:
            return std::nullopt;
        case HistoryLineFormat::bash:
            return durationSeconds_;
        case HistoryLineFormat::zsh:
            break;
    }
    // For zsh, an explicit --duration-seconds beats the duration read from the line.
    return durationSeconds_ ? durationSeconds_ : lineDuration;
}

void KovoInsert::insertLine(HistoryLineFormat format, const std::string& text) {
    const bool zsh = format == HistoryLineFormat::zsh;
    const bool fish = format == HistoryLineFormat::fish;
    trace(std::string("DEBUG: parsing input as ") + formatName(format) + "\n");
    HistoryLineMatcher matcher(format);
    auto read = readHistoryLine(matcher, text);
    // A line that does not match the format is reported with its insert message and dropped.
    if (const auto* failure = std::get_if<HistoryLineFailure>(&read)) {
        writeStandardError(failure->insertMessage());
        return;
    }
    HistoryLine& line = std::get<HistoryLine>(read);
    const std::optional<std::string> pwd = environment("PWD");
    if (zsh) {
        trace("DEBUG: parsed input as zsh\n");
        trace("DEBUG: searching duplicate in the database\n");
    }

    korvane::DataService dataService;
    // This fetches the newest row of this session, counting session-start and deleted rows, so a
    // deleted row still marks the session as started.
    const std::vector<korvane::HistoryItem> newest = dataService.searchHistory(
        std::nullopt,
        {.limit = 1, .sessionId = session_, .includeSessionStart = true, .includeDeleted = true});
    // When there is no row yet, this insert opens the session.
    const bool sessionStart = newest.empty();
    int64_t histId = line.histId.value_or(0);
    if (!sessionStart) {
        const korvane::HistoryItem& previous = newest.front();
        bool duplicate = false;
        if (fish) {
            const auto seconds =
                previous.timestamp() ? korvane::unixSeconds(*previous.timestamp()) : std::nullopt;
            // fish compares the cleaned command and the start second. A previous row without a
            // timestamp gives nullopt, which never matches.
            duplicate = previous.cmdCleaned() == line.command && seconds == line.startSeconds;
        } else {
            // Other shells treat a line as a repeat when its history number equals the newest
            // row's; if both are 41, nothing is stored.
            duplicate = previous.histId() == histId;
        }
        if (duplicate) {
            return;
        }
        if (fish) {
            // fish rows are numbered one past the newest row. At the int64 maximum that number
            // would overflow, so the line is refused.
            if (previous.histId() == std::numeric_limits<int64_t>::max()) {
                writeStandardError("kovo could not number the inserted string after hist id " +
                                   std::to_string(previous.histId()) + "\n");
                return;
            }
            histId = previous.histId() + 1;
        }
    } else if (fish) {
        histId = 0;
    }
    if (zsh) {
        trace("DEBUG: checking if need to exclude the expression\n");
    }
    // A session start row stores an empty command, and the exclude expression is then tested
    // against that empty text.
    const std::string command = sessionStart ? std::string() : line.command;
    if (const auto exclude = dataService.getHistoryExcludeExpressionAsRegularExpression();
        exclude && exclude->excludes(command)) {
        return;
    }

    const korvane::Date start =
        korvane::dateFromSecondsSince1970(static_cast<double>(line.startSeconds));
    // pwd is where the previous row ended (its toPwd), or the current PWD at session start. toPwd
    // is always the current PWD, empty when PWD is unset.
    const korvane::HistoryItem item(
        korvane::ObjectID::generate(start, session_, histId, hostname_), histId, command, start,
        sessionStart ? pwd.value_or("") : newest.front().toPwd(), session_, username_, hostname_,
        exitCode_, pwd.value_or(""), elapsed(format, sessionStart, line.duration), shell_);
    trace(recordDescription(item, line.startSeconds));
    if (zsh) {
        trace("DEBUG: saving history\n");
    }
    // The save waits for the database write lock; the change is posted only after it returns.
    dataService.saveHistoryWaitingForWriteLock(item);
    dataService.postHistoryChanged();
}

}  // namespace kovo
