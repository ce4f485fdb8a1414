#pragma once

#include <string_view>

struct sqlite3;

namespace korvane {

// The program word of a command line, in C++ and as the SQL function korvane_program.
namespace ShellCommand {

// The first white-space separated word that is not an assignment NAME=value (a word with "="
// after its first character); empty when there is none. A slice of `commandLine`.
// Quotes, backslashes and prefixes such as sudo are not interpreted.
std::string_view program(std::string_view commandLine);

// Registers korvane_program(x) on `db`; a failure is logged and leaves the connection usable.
void registerFunctions(sqlite3* db);

}  // namespace ShellCommand

}  // namespace korvane
