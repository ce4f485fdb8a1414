#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The shells that Korvane can be connected to, by their code on the shell-setup page.
enum class Shell : int { zsh = 1, bash = 2, fish = 3 };

// The name of `shell` as the picker shows it and the tool's --shell option takes it: "zsh",
// "bash" or "fish" (never localized).
std::string_view shellName(Shell shell);

// The shell that a login-shell field names: the last path component "bash" gives bash, "fish"
// gives fish, anything else (zsh, sh, tcsh, an empty field) zsh. The comparison is exact and
// case-sensitive; invalid UTF-8 is repaired before it.
Shell shellForLoginShell(std::string_view loginShell);

// The shell of the real user's login account in the password database; zsh when the user
// has no entry or the entry names no login shell. Never fails.
Shell detectDefaultShell();

}  // namespace korvane
