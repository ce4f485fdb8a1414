/*
 * Builds the sorted, deduplicated key list and its counts once in the constructor, then answers
 * lookups by binary search; counts_[i] belongs to keys_[i], so the two lists must stay in step.
 */
#include "kovo/KeyCounts.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace kovo {

KeyCounts::KeyCounts(std::vector<uint64_t> keys, std::optional<int64_t> start)
    : keys_(std::move(keys)) {
    std::sort(keys_.begin(), keys_.end());
    size_t distinct = keys_.empty() ? 0 : 1;
    for (size_t at = 1; at < keys_.size(); ++at) {
        distinct += keys_[at] != keys_[at - 1] ? 1 : 0;
    }
    counts_.reserve(distinct);
    // Each key once, counted in place; the list keeps its room rather than being copied.
    size_t kept = 0;
    for (size_t at = 0; at < keys_.size();) {
        const size_t end =
            static_cast<size_t>(std::upper_bound(keys_.begin() + static_cast<std::ptrdiff_t>(at),
                                                 keys_.end(), keys_[at]) -
                                keys_.begin());
        // With keys {7, 3, 7} and no start, key 3 gets count 1 and key 7 gets 2; a start of 0
        // gives both 0.
        counts_.push_back(start.value_or(static_cast<int64_t>(end - at)));
        keys_[kept++] = keys_[at];
        at = end;
    }
    keys_.resize(kept);
}

int64_t& KeyCounts::operator[](uint64_t key) {
    const auto found = std::lower_bound(keys_.begin(), keys_.end(), key);
    assert(found != keys_.end() && *found == key);
    return counts_[static_cast<size_t>(found - keys_.begin())];
}

}  // namespace kovo
