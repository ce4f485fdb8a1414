#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The scenes of the History page's date filter: the Date menu with a custom range active, and
// the range dialog.
std::vector<Scene> historyScenes();

}  // namespace korvane::screenshots
