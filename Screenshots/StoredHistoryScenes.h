#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The sheets that clean the stored history: the secret finder (scanning, a list with two rows
// selected, its confirmation, nothing found) and the review against the exclude expression
// (scanning, a list, more matches than it offers).
std::vector<Scene> storedHistoryScenes();

}  // namespace korvane::screenshots
