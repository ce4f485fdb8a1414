#pragma once

#include <vector>

#include "Korvane/screenshots/Scenes.h"

namespace korvane::screenshots {

// The notebooks page: a notebook viewed and edited, the empty states, Recently Deleted,
// hostile text, an unavailable store and the search popup over the list.
std::vector<Scene> notebookScenes();

}  // namespace korvane::screenshots
