#include "kovo/UnkeptStartTimes.h"

#include <algorithm>
#include <iterator>

namespace kovo {
namespace {

// At least `readingTimeEntries` entries show `second`, and none listed before the last of them
// is later.
bool showsReadingTime(const std::vector<int64_t>& starts, int64_t second) {
    const auto last = std::find(starts.rbegin(), starts.rend(), second);
    const auto end = last.base();  // just after the last entry at `second`
    return std::count(starts.begin(), end, second) >= readingTimeEntries &&
           std::all_of(starts.begin(), end, [&](int64_t start) { return start <= second; });
}

}  // namespace

std::optional<int64_t> unkeptStartSecond(const std::vector<int64_t>& starts) {
    if (starts.empty()) {
        return std::nullopt;
    }
    if (showsReadingTime(starts, starts.front())) {
        return starts.front();
    }
    // The earliest start listed after each entry finds the first one that a later one
    // predates.
    std::vector<int64_t> earliestAfter(starts.size());
    int64_t earliest = INT64_MAX;
    for (size_t i = starts.size(); i-- > 0;) {
        earliestAfter[i] = earliest;
        earliest = std::min(earliest, starts[i]);
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        if (earliestAfter[i] < starts[i]) {
            return showsReadingTime(starts, starts[i]) ? std::optional<int64_t>(starts[i])
                                                       : std::nullopt;
        }
    }
    return std::nullopt;
}

std::ptrdiff_t shortLeadingGroup(const std::vector<int64_t>& starts) {
    if (starts.empty()) {
        return 0;
    }
    const int64_t first = starts.front();
    const auto end =
        std::find_if(starts.begin(), starts.end(), [&](int64_t start) { return start != first; });
    const std::ptrdiff_t leading = end - starts.begin();
    if (leading >= readingTimeEntries ||
        !std::all_of(end, starts.end(), [&](int64_t start) { return start >= first; })) {
        return 0;
    }
    return leading;
}

std::ptrdiff_t latestRunsListedInOrder(const std::vector<std::string>& group,
                                       const std::vector<std::string>& latestFirst) {
    std::ptrdiff_t counted = 0;
    // Walking the group backwards: the entry found for the run after, and where to look on.
    auto last = group.rend();
    auto from = group.rbegin();
    for (const std::string& command : latestFirst) {
        if (last != group.rend() && command == *last) {
            continue;
        }
        const auto found = std::find(from, group.rend(), command);
        if (found == group.rend()) {
            break;
        }
        last = found;
        from = std::next(found);
        ++counted;
    }
    return counted;
}

}  // namespace kovo
