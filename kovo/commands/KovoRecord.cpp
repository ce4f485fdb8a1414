/*
 * Records one command that a shell hook reports. It reads the command text from standard input and
 * takes each context value from its option when that option was given, or else from a default. The
 * result is saved as a history item. declare keeps the Option pointers so that run can tell an
 * omitted option from one given with the member's default value.
 */
#include "kovo/commands/KovoRecord.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <optional>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/support/Date.h"
#include "KorvaneKit/support/Utf8.h"
#include "kovo/Environment.h"
#include "kovo/OptionDefaults.h"
#include "kovo/OptionName.h"
#include "kovo/StandardInput.h"
#include "kovo/TextTrimming.h"

namespace kovo {

void KovoRecord::declare(CLI::App& command) {
    command.add_option(longOptionName("shell"), shell_, "zsh, bash or fish")->required();
    command.add_option(longOptionName("session"), session_, "Identifies the shell session")
        ->required();
    command.add_option(longOptionName("number"), number_,
                       "The command's number in its shell session");
    // The check runs on the raw text; a value that does not parse as a double, or that
    // fitsUnixSeconds rejects, fails with the message below.
    startOption_ =
        command
            .add_option(longOptionName("start"), start_,
                        "When the command started, in seconds since 1970 (default: now minus the "
                        "duration)")
            ->check(CLI::Validator(
                [](std::string& value) -> std::string {
                    double seconds = 0;
                    if (!CLI::detail::lexical_cast(value, seconds) ||
                        !korvane::fitsUnixSeconds(seconds)) {
                        return "must be a finite number of seconds within the 64-bit range";
                    }
                    return {};
                },
                "SECONDS"));
    durationMsOption_ = command.add_option(longOptionName("durationMs"), durationMs_,
                                           "How long the command ran, in milliseconds");
    exitCodeOption_ =
        command.add_option(longOptionName("exitCode"), exitCode_, "The command's exit code");
    pwdOption_ =
        command.add_option(longOptionName("pwd"), pwd_,
                           "The directory the command started in (default: the current one)");
    toPwdOption_ = command.add_option(longOptionName("toPwd"), toPwd_,
                                      "The directory after the command (default: the current one)");
    usernameOption_ =
        command.add_option(longOptionName("username"), username_,
                           "User name (default: $LOGNAME, else $USER, else the account's name)");
    hostnameOption_ = command.add_option(longOptionName("hostname"), hostname_,
                                         "Host name (default: this machine's)");
}

void KovoRecord::run() {
    std::string command = korvane::repairingUtf8(readStandardInput());
    // Strips every trailing newline, so "ls\n\n" becomes "ls"; newlines inside the command stay.
    while (!command.empty() && command.back() == '\n') {
        command.pop_back();
    }
    // A blank command ends the run before the database is opened, so nothing is written.
    if (isBlank(command)) {
        return;
    }

    // count() tells whether the option appeared on the command line; the member alone cannot,
    // since a given 0 equals its default.
    const auto given = [](const CLI::Option* option) { return option->count() > 0; };
    const auto environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };

    // Without --toPwd and without $PWD the end directory is an empty string.
    const std::string toPwd = given(toPwdOption_) ? toPwd_ : environment("PWD").value_or("");
    const std::optional<int64_t> durationMs =
        given(durationMsOption_) ? std::optional<int64_t>(durationMs_) : std::nullopt;
    korvane::Date start =
        given(startOption_) ? korvane::dateFromSecondsSince1970(start_) : korvane::dateNow();
    // Only a start taken as now is moved back by the duration: with --durationMs 2500 it becomes
    // now minus 2.5 seconds.
    if (!given(startOption_) && durationMs) {
        start += std::chrono::duration<double>(static_cast<double>(*durationMs) / -1000.0);
    }
    // The start directory falls back to the end directory, so it shares the $PWD default.
    const std::string pwd = given(pwdOption_) ? pwd_ : toPwd;
    // The bash hook passes an empty name when its shell knows none.
    const std::string user =
        given(usernameOption_) && !username_.empty() ? username_ : defaultUserName();
    const std::string host = given(hostnameOption_) ? hostname_ : hostName();

    // Options and environment come from the shell as bytes; the database holds valid UTF-8.
    using korvane::repairingUtf8;
    const auto item = korvane::HistoryItem::recorded(
        command, repairingUtf8(shell_), repairingUtf8(session_), number_, start, durationMs,
        given(exitCodeOption_) ? std::optional<int64_t>(exitCode_) : std::nullopt,
        repairingUtf8(pwd), repairingUtf8(toPwd), repairingUtf8(user), repairingUtf8(host));

    korvane::DataService service;
    // The exclude expression is matched against the repaired command text, and a match returns
    // before the save.
    if (const auto exclude = service.getHistoryExcludeExpressionAsRegularExpression();
        exclude && exclude->excludes(command)) {
        return;
    }
    // The change is posted only after the save returns.
    service.saveHistoryWaitingForWriteLock(item);
    service.postHistoryChanged();
}

}  // namespace kovo
