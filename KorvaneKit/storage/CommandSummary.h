#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "KorvaneKit/support/Date.h"

namespace korvane {

// One distinct command of the history: how many records hold it and when it last ran.
struct CommandSummary {
    std::string command;
    int64_t runs = 0;
    // The latest start time among those records; absent when none has one.
    std::optional<Date> last;
};

}  // namespace korvane
