#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The first-run wizard's pages: welcome, shell setup, background process, the finish page
// while it works, and ready (with and without the login item's approval notice).
std::vector<Scene> wizardScenes();

}  // namespace korvane::screenshots
