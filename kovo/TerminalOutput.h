#pragma once

#include <string_view>

namespace kovo {

// Writes the UTF-8 text whole to standard output or standard error, unbuffered, in one write
// (continued only when the system takes part of it). A closed or broken stream is ignored.
void writeStandardOutput(std::string_view text);
void writeStandardError(std::string_view text);

}  // namespace kovo
