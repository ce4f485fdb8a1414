#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The scenes of the History page's command inspector: a run with both statistics sections, a
// picked older run, a run without optional facts and a command that ran once.
std::vector<Scene> inspectorScenes();

}  // namespace korvane::screenshots
