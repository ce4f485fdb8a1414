#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The settings window's tabs: the shell setup for bash and fish, the preferences as stored,
// with an expression that does not compile and with the background notices, and About.
std::vector<Scene> settingsScenes();

}  // namespace korvane::screenshots
