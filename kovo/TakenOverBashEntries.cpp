#include "kovo/TakenOverBashEntries.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kovo/UnkeptStartTimes.h"

namespace kovo {

TakenOverBashEntries::TakenOverBashEntries(
    const ListedEntries& entries, korvane::DataService& dataService, const std::string& host,
    const std::function<std::optional<std::string>(const ListedLine&)>& storedCommand)
    : dataService_(dataService) {
    ListedEntry entry;
    std::optional<int64_t> oldest;
    int64_t atOldest = 0;
    for (auto cursor = entries.cursor(); cursor.next(entry);) {
        if (entry.failure) {
            continue;
        }
        if (!oldest || entry.line.startSeconds < *oldest) {
            oldest = entry.line.startSeconds;
            atOldest = 0;
        }
        atOldest += entry.line.startSeconds == *oldest ? 1 : 0;
    }
    if (!oldest || atOldest < readingTimeRuns) {
        return;
    }
    std::vector<uint64_t> keys;
    for (auto cursor = entries.cursor(); cursor.next(entry);) {
        if (!entry.failure && entry.line.startSeconds == *oldest) {
            if (const auto command = storedCommand(entry.line)) {
                keys.push_back(std::hash<std::string>{}(*command));
            }
        }
    }
    bashRuns_ = KeyCounts(keys, -1);
    heldEntries_ = KeyCounts(keys, 0);
    // Read each command's bash rows once, and count the entries they would hold.
    int64_t held = 0;
    for (auto cursor = entries.cursor(); cursor.next(entry);) {
        if (entry.failure || entry.line.startSeconds != *oldest) {
            continue;
        }
        const auto command = storedCommand(entry.line);
        if (!command) {
            continue;
        }
        const uint64_t key = std::hash<std::string>{}(*command);
        int64_t& runs = bashRuns_[key];
        if (runs < 0) {
            runs = dataService.countHistoryRuns(*command, "bash", host, *oldest);
        }
        int64_t& entriesHeld = heldEntries_[key];
        if (entriesHeld < runs) {
            ++entriesHeld;
            ++held;
        }
    }
    if (held >= readingTimeRuns) {
        second_ = oldest;
        heldEntries_ = KeyCounts(std::move(keys), 0);  // the import counts them again
    }
}

bool TakenOverBashEntries::holds(const ListedLine& line, const std::string& command) {
    if (!second_ || line.startSeconds != *second_) {
        return false;
    }
    const uint64_t key = std::hash<std::string>{}(dataService_.historyCommandAsStored(command));
    int64_t& entriesHeld = heldEntries_[key];
    if (entriesHeld >= bashRuns_[key]) {
        return false;
    }
    ++entriesHeld;
    return true;
}

}  // namespace kovo
