#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

// `text` as a decimal 64-bit integer with an optional leading "+" or "-" and nothing else
// (no blanks); none when it is not one or does not fit.
inline std::optional<int64_t> parseDecimalInteger(std::string_view text) {
    // from_chars takes a minus sign but no plus sign.
    if (text.size() >= 2 && text.front() == '+' && text[1] >= '0' && text[1] <= '9') {
        text.remove_prefix(1);
    }
    int64_t result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace korvane
