#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The explanation sheet: thinking, part of an answer, the whole answer, a failure, turned off
// and a server that is not ready.
std::vector<Scene> explainScenes();

}  // namespace korvane::screenshots
