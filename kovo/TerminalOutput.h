#pragma once

#include <string>
#include <string_view>

namespace kovo {

// Writes the UTF-8 text whole to standard output or standard error, unbuffered, in one write
// (continued only when the system takes part of it). A closed or broken stream is ignored.
void writeStandardOutput(std::string_view text);
void writeStandardError(std::string_view text);

// `text` with every control character other than line feed and tab written visibly in caret
// notation: "^[" for escape, "^?" for delete, and "M-" before the caret form of a C1 control
// (U+0080 to U+009F), so that stored or imported text cannot drive the terminal it is shown on.
std::string visibleOnTerminal(const std::string& text);

}  // namespace kovo
