#include "kovo/commands/KovoSearch.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <memory>
#include <optional>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/support/Utf8.h"
#include "kovo/Environment.h"
#include "kovo/OptionName.h"
#include "kovo/TerminalOutput.h"

namespace kovo {
namespace {

constexpr const char* highlightOn = "\x1b[0;31m";
constexpr const char* highlightOff = "\x1b[0m";

// Start times in the local time zone and locale of the process, as they were when the first
// line was formatted.
std::string formattedStartTime(korvane::Date date) {
    static const std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto created = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString("yyyy-MM-dd HH:mm:ss"), icu::Locale::getDefault(), status);
        if (U_FAILURE(status)) {
            created.reset();
        }
        return created;
    }();
    if (!formatter) {
        return "0000-00-00 00:00:00";
    }
    icu::UnicodeString text;
    formatter->format(korvane::secondsSince1970(date) * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        text += (i > 0 ? " " : "") + words[i];
    }
    return text;
}

}  // namespace

void KovoSearch::declare(CLI::App& command) {
    command.add_flag(longOptionName("noTimestamps"), noTimestamps_, "Hide timestamps");
    command.add_flag(longOptionName("noHighlights"), noHighlights_, "Hide highlighting");
    command.add_flag(longOptionName("currentSession"), currentSession_,
                     "Search only in current session");
    command.add_flag(longOptionName("currentPwd"), currentPwd_,
                     "Search only under current working directory");
    command.add_option("-l," + longOptionName("limit"), limit_, "Limit output")
        ->capture_default_str();
    command.add_option("searchString", searchString_);
}

void KovoSearch::run() {
    korvane::DataService service;
    const std::string text = joined(searchString_);
    std::optional<std::string> sessionId;
    if (currentSession_) {
        sessionId = currentSession();
    }
    std::optional<std::string> pwd;
    if (currentPwd_) {
        if (const char* value = std::getenv("PWD")) {
            pwd = korvane::repairingUtf8(value);  // as the directories were stored
        }
    }
    const auto items = service.searchHistory(
        text, {.limit = limit_, .sessionId = sessionId, .pwd = pwd, .includeDeleted = true});

    // Text that arrived by import or sync may hold escape sequences; only what this tool adds
    // itself may drive a terminal. A pipe or file gets the text exactly as stored, without
    // colour codes that the next program would have to strip; NO_COLOR (https://no-color.org)
    // asks for none at all.
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    const char* noColor = std::getenv("NO_COLOR");
    const bool highlight = !noHighlights_ && terminal && (noColor == nullptr || *noColor == '\0');
    const auto shown = [terminal](const std::string& stored) {
        return terminal ? visibleOnTerminal(stored) : stored;
    };
    for (const auto& item : items) {
        std::string line;
        if (!noTimestamps_) {
            line = item.timestamp() ? formattedStartTime(*item.timestamp()) : "0000-00-00 00:00:00";
            line += ' ';
        }
        if (!highlight) {
            line += shown(item.cmdCleaned());
        } else {
            for (const auto& part : item.cmdHighlighted()) {
                if (part.highlighted) {
                    line += highlightOn + shown(part.text) + highlightOff;
                } else {
                    line += shown(part.text);
                }
            }
        }
        line += '\n';
        if (!writeResult(line)) {
            return;
        }
    }
}

}  // namespace kovo
