#pragma once

#include <string_view>

struct sqlite3;

namespace korvane {

// A shell as rows and imports compare it: the last path component of the shell text, read as a
// file path (trailing slashes do not count), so that "/bin/bash", "/usr/bin/bash" and "bash"
// name one shell. In C++ and as the SQL function korvane_shell_name.
namespace ShellName {

// A slice of `shell`; `shell` itself when it holds no slash.
std::string_view of(std::string_view shell);

// Registers korvane_shell_name(x) on `db` (NULL for NULL); a failure is logged and leaves the
// connection usable.
void registerFunction(sqlite3* db);

}  // namespace ShellName

}  // namespace korvane
