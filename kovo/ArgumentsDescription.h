#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovo {

// The arguments as one list for a trace line: ["insert", "--verbose"]. Each argument stands
// in double quotes, with quotes, backslashes and control characters escaped (\", \\, \n, \r,
// \t, \0, and \u{1B} for the others).
std::string argumentsDescription(const std::vector<std::string>& arguments);

// This process's arguments after the program path, as the kernel holds them (valid UTF-8).
std::vector<std::string> processArguments();

}  // namespace kovo
