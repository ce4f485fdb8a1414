#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kovo {

// Counts kept by 64-bit keys known in advance (hashes of commands): the keys sorted in one list
// and a count beside each, 16 bytes a key, where a hash map takes some 50 with its nodes and
// buckets. A listing of many different commands is then imported in little more memory than
// its own text.
class KeyCounts {
  public:
    KeyCounts() = default;
    // Each of `keys` (in any order, repeats allowed) counted as often as it is there, or, with
    // `start`, each starting at that.
    explicit KeyCounts(std::vector<uint64_t> keys, std::optional<int64_t> start = std::nullopt);

    // The count of `key`, which must be one of the keys.
    int64_t& operator[](uint64_t key);

  private:
    std::vector<uint64_t> keys_;
    std::vector<int64_t> counts_;
};

}  // namespace kovo
