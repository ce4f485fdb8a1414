#pragma once

#include <cstdint>
#include <string>

namespace korvane::testing {

// The line that ends every `kovo import` run which got through its listing: how many entries
// were stored, already present, unreadable and refused, and, when there were any, excluded by
// the exclude expression. A run with refused entries gives it as its error, after "Error: ".
inline std::string importOutcomeLine(int64_t stored, int64_t alreadyPresent = 0,
                                     int64_t unreadable = 0, int64_t notStored = 0,
                                     int64_t excluded = 0) {
    return std::to_string(stored) + (stored == 1 ? " entry" : " entries") + " stored, " +
           std::to_string(alreadyPresent) + " already present, " + std::to_string(unreadable) +
           " unreadable, " + std::to_string(notStored) + " could not be stored" +
           (excluded > 0
                ? ", " + std::to_string(excluded) + " excluded by your history exclusion expression"
                : std::string()) +
           "\n";
}

}  // namespace korvane::testing
