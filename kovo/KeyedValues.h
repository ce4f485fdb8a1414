#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kovo {

// Values kept by 64-bit keys known in advance (hashes of commands): the keys sorted in one list
// and the values in another, 8 bytes a key beside its value, where a hash map takes some 50
// with its nodes and buckets. A listing of many different commands is then imported in little
// more memory than its own text.
template <typename Value>
class KeyedValues {
  public:
    KeyedValues() = default;
    // Each of `keys` (in any order, repeats allowed) once, with the value `initial` gives for how
    // often `keys` holds it.
    template <typename Initial>
    KeyedValues(std::vector<uint64_t> keys, Initial initial) : keys_(std::move(keys)) {
        std::sort(keys_.begin(), keys_.end());
        size_t distinct = 0;
        for (size_t at = 0; at < keys_.size(); ++distinct) {
            at = static_cast<size_t>(
                std::upper_bound(keys_.begin() + static_cast<std::ptrdiff_t>(at), keys_.end(),
                                 keys_[at]) -
                keys_.begin());
        }
        values_.reserve(distinct);
        size_t kept = 0;
        for (size_t at = 0; at < keys_.size();) {
            const auto end = static_cast<size_t>(
                std::upper_bound(keys_.begin() + static_cast<std::ptrdiff_t>(at), keys_.end(),
                                 keys_[at]) -
                keys_.begin());
            values_.push_back(initial(static_cast<int64_t>(end - at)));
            keys_[kept++] = keys_[at];
            at = end;
        }
        keys_.resize(kept);
        keys_.shrink_to_fit();
    }

    // The value of `key`, which must be one of the keys.
    Value& operator[](uint64_t key) {
        const auto found = std::lower_bound(keys_.begin(), keys_.end(), key);
        assert(found != keys_.end() && *found == key);
        return values_[static_cast<size_t>(found - keys_.begin())];
    }

  private:
    std::vector<uint64_t> keys_;
    std::vector<Value> values_;
};

}  // namespace kovo
