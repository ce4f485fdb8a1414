#pragma once

#include <filesystem>

namespace korvane {

// The file in which the user names the store that sync keeps the history in:
// $XDG_CONFIG_HOME/korvane/cloud.json (an absolute XDG_CONFIG_HOME only), else
// ~/.config/korvane/cloud.json; the agent reads the same file.
std::filesystem::path syncStoreFile();

// Whether that file is there. Without it the agent has nothing to sync to, whatever the
// background switch says.
bool syncStoreIsNamed();

}  // namespace korvane
