#pragma once

#include <string>

namespace CLI {
class Option;
}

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

// Sets `value` to `lookUp()` when `option` was left out of the command line. Called when the
// subcommand runs, so that a default is looked up only when it is used: the user's name can
// take a read of the password database.
void defaultWhenLeftOut(const CLI::Option& option, std::string& value, std::string (*lookUp)());

}  // namespace kovo
