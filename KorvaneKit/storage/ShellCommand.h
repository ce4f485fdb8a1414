#pragma once

#include <cstddef>
#include <string_view>

struct sqlite3;

namespace korvane {

// The program word of a command line, in C++ and as the SQL function korvane_program.
namespace ShellCommand {

// How much of a command line the program word is looked for in. Breaking a line into
// user-perceived characters costs its length: a command of a million characters would cost as
// much as a million short ones, while no program is named by a word this long.
inline constexpr size_t examinedBytes = 16 * 1024;

// The first white-space separated word that is not an assignment NAME=value (a word with "="
// after its first character) within examined(commandLine); empty when there is none. A slice
// of `commandLine`. Quotes, backslashes and prefixes such as sudo are not interpreted.
std::string_view program(std::string_view commandLine);

// The beginning of `commandLine` that program() looks at: at most examinedBytes, never cutting
// a UTF-8 sequence in two. A caller that repairs a stored line first repairs only this.
std::string_view examined(std::string_view commandLine);

// Registers korvane_program(x) on `db`; a failure is logged and leaves the connection usable.
void registerFunctions(sqlite3* db);

}  // namespace ShellCommand

}  // namespace korvane
