#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The scenes of the application around its windows: the tray's search popup, the settings
// window, the location warning, the Edit menu with its Notebook submenu, the update
// information and the search bar.
std::vector<Scene> applicationScenes();

}  // namespace korvane::screenshots
