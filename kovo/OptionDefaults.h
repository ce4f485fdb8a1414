#pragma once

#include <string>

namespace kovo {

// Defaults that `insert` and `import` take from the environment when their options are left
// out; read each time a command value is created.

// $LOGNAME when the environment holds it (also when empty), else the name of the process's
// user in the password database (empty when it has none).
std::string defaultUserName();

// $SHELL when the environment holds it, else "/bin/zsh".
std::string defaultShell();

// $TERM_SESSION_ID when the environment holds it (also when empty), else the empty text.
std::string defaultTerminalSession();

}  // namespace kovo
