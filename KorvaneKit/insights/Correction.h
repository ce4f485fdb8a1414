#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// A failed command and the different command that followed it in the same shell session and
// succeeded, with how often that happened.
struct Correction {
    std::string failed;
    std::string fixed;
    int64_t times = 0;

    bool operator==(const Correction&) const = default;
    // failed, U+0001, fixed.
    std::string id() const { return failed + '\x01' + fixed; }

    // Needs 3 cells, the first two texts.
    static std::optional<Correction> fromRow(InsightsRow row);

    // Whether `fixed` looks like an edited form of `failed`: it adds arguments to it, removes
    // arguments from it, or its first 200 user-perceived characters are within an edit
    // distance of 40% of the longer text's (at least 2) from those of `failed`. Characters
    // compare by canonical equivalence; the work is bounded whatever the texts' lengths.
    static bool isLikelyFix(const std::string& failed, const std::string& fixed);

    // The Levenshtein distance between two lists of characters: the fewest single-character
    // insertions, deletions and substitutions that turn `first` into `second`.
    static int64_t editDistance(const std::vector<std::string>& first,
                                const std::vector<std::string>& second);
};

}  // namespace korvane
