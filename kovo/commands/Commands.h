#pragma once

#include <memory>
#include <vector>

#include "kovo/Subcommand.h"

namespace kovo {

// The subcommands in the order of the command tree and its help.
std::vector<std::unique_ptr<Subcommand>> makeSubcommands();

}  // namespace kovo
