#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
};

}  // namespace korvane
