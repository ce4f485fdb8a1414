#pragma once

#include <string>

namespace kovo {

// Defaults that the subcommands take from the environment when their options are left out;
// read each time they are asked for.

// $LOGNAME, else $USER (empty values count as unset), else the name of the process's effective
// user in the password database (empty when it has none).
std::string defaultUserName();

// $SHELL when the environment holds it, else "/bin/zsh".
std::string defaultShell();

// $TERM_SESSION_ID when the environment holds it (also when empty), else the empty text.
std::string defaultTerminalSession();

}  // namespace kovo
