#pragma once

#include <string>
#include <string_view>

#include "Korvane/settings/Shell.h"

namespace korvane {

// `text` as one single-quoted word that `shell` reads back unchanged, whatever characters it
// holds: zsh and bash end the quotes around each ' ('\''); fish escapes \ and ' inside them
// (\\ and \').
std::string quotedShellWord(Shell shell, std::string_view text);

}  // namespace korvane
