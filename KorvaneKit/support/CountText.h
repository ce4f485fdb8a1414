#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// "1 command", "3 commands": a count and its noun for a log line (log lines are English).
inline std::string countText(int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace korvane
