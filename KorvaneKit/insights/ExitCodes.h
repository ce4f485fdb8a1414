#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

// What a shell exit status tells a person.
struct ExitCodes {
    ExitCodes() = delete;

    // A short description of `exitCode`: the common ones by name, any other status from 129
    // to 192 as the signal that ended the command; none for 0, negative codes and codes
    // without a widely shared meaning.
    static std::optional<std::string> meaning(int64_t exitCode);
};

}  // namespace korvane
