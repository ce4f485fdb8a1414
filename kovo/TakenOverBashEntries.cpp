/*
 * Finds which fish entries at the listing's oldest second this machine's bash rows already hold.
 * The constructor walks the listing three times: it finds that second, then collects the keys of
 * its commands, then counts each command's bash rows and the entries they cover. holds() then uses
 * up those counts as the import takes the entries in listing order.
 */
#include "kovo/TakenOverBashEntries.h"

#include <utility>
#include <vector>

#include "kovo/UnkeptStartTimes.h"

namespace kovo {

TakenOverBashEntries::TakenOverBashEntries(
    const ListedEntries& entries, korvane::DataService& dataService, const std::string& host,
    const std::function<std::optional<std::string>(const ListedLine&)>& storedCommand)
    : dataService_(dataService) {
    // First pass: resetting atOldest whenever an earlier second turns up keeps it counting only
    // entries at the final oldest second.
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
    // Too few entries at that second can never reach the threshold below, so no rows are read and
    // second_ stays empty.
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
    bashRuns_ = KeyedValues<BashRuns>(std::move(keys), [](int64_t) { return BashRuns{}; });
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
        BashRuns& runs = bashRuns_[std::hash<std::string>{}(*command)];
        // A rows value of -1 marks a command whose rows are not yet counted, so the database is
        // asked once per distinct command, however many entries repeat it.
        if (runs.rows < 0) {
            runs.rows = dataService.countHistoryRuns(*command, "bash", host, *oldest);
        }
        // Example: a command with 2 bash rows that is listed 3 times at that second ends with held
        // 2, so its third entry is imported.
        if (runs.held < runs.rows) {
            ++runs.held;
            ++held;
        }
    }
    if (held >= readingTimeRuns) {
        second_ = oldest;
    }
}

bool TakenOverBashEntries::holds(const ListedLine& line, const std::string& command) {
    if (!second_ || line.startSeconds != *second_) {
        return false;
    }
    BashRuns& runs =
        bashRuns_[std::hash<std::string>{}(dataService_.historyCommandAsStored(command))];
    // The first pass counted each entry they held; the import takes them up in the same order.
    if (runs.held == 0) {
        // Once a command's counted entries are used up, its further entries at that second are
        // imported.
        return false;
    }
    --runs.held;
    return true;
}

}  // namespace kovo
