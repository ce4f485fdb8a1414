#include "kovo/commands/KovoSearchUI.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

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
    // A running application answers for itself: whether it takes the search, or why not (its
    // database cannot be opened, it waits for an answer to a warning, it quits). Through the
    // desktop's opener that reason would be lost, and only the opener's failure reported.
    std::optional<korvane::singleInstance::Address> address;
    try {
        address = korvane::singleInstance::currentAddress();
    } catch (const std::exception&) {
        // No container to look in: no instance of this user runs there either.
    }
    if (address && korvane::singleInstance::isPrimaryRunning(*address)) {
        if (url.size() > korvane::singleInstance::maximumMessageSize) {
            throw SearchNotTakenError("The URL is longer than " +
                                      std::to_string(korvane::singleInstance::maximumMessageSize) +
                                      " bytes.");
        }
        std::string refusal;
        switch (korvane::singleInstance::sendToPrimary(*address, url, std::chrono::seconds(5),
                                                       &refusal)) {
            case korvane::singleInstance::Delivery::acknowledged:
                return;
            case korvane::singleInstance::Delivery::refused:
                throw SearchNotTakenError(refusal);
            case korvane::singleInstance::Delivery::noAnswer:
                throw SearchNotTakenError("Korvane is running but does not answer.");
        }
    }
    // xdg-open that finds no handler (or one that fails) ends at once with a status of its
    // own; one that still runs after a moment has handed the address over to the application
    // it started.
    korvane::openURLWaiting(url, std::chrono::seconds(3));
}

}  // namespace kovo
