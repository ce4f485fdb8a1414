#include "kovo/commands/KovoSearchUI.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdlib>
#include <exception>

#include "KorvaneKit/platform/OpenURL.h"
#include "KorvaneKit/platform/SingleInstance.h"
#include "KorvaneKit/platform/URLQuery.h"
#include "kovo/Environment.h"
#include "kovo/OptionName.h"
#include "kovo/TerminalOutput.h"

namespace kovo {

void KovoSearchUI::declare(CLI::App& command) {
    command.add_flag(longOptionName("currentSession"), currentSession_,
                     "Search only in current session");
    command.add_flag(longOptionName("currentPwd"), currentPwd_,
                     "Search only under current working directory");
    command.add_flag(longOptionName("showURL"), showURL_, "Show URL sent to Korvane");
    command.add_option("searchString", searchString_);
}

void KovoSearchUI::run() {
    std::string words;
    for (size_t i = 0; i < searchString_.size(); ++i) {
        words += (i > 0 ? " " : "") + searchString_[i];
    }
    std::vector<korvane::URLQueryItem> items = {{"search", words}};
    if (currentSession_) {
        if (const auto session = currentSession()) {
            items.push_back({"sessionID", *session});
        } else {
            writeStandardError("SessionID is not found\n");
        }
    }
    if (currentPwd_) {
        const char* pwd = std::getenv("PWD");
        if (pwd != nullptr && *pwd != '\0') {
            items.push_back({"pwd", pwd});
        } else {
            writeStandardError("Current Working Directory is not found\n");
        }
    }
    const std::string url = korvane::urlWithQueryItems("kovo", items);
    if (showURL_) {
        writeStandardOutput("URL: " + url + "\n");
    }
    // xdg-open that finds no handler (or one that fails) ends at once with a status of its own;
    // one that still runs after a moment has handed the address over. With Korvane running,
    // xdg-open's status is that of the start that hands the address to it, which ends within
    // its own patience: waited for, so that a search the running one did not take (it cannot
    // open its database, it does not answer) is not reported as sent.
    bool running = false;
    try {
        running =
            korvane::singleInstance::isPrimaryRunning(korvane::singleInstance::currentAddress());
    } catch (const std::exception&) {
        // No container to look in: no instance of this user runs there either.
    }
    korvane::openURLWaiting(url, running ? std::chrono::seconds(15) : std::chrono::seconds(3));
}

}  // namespace kovo
