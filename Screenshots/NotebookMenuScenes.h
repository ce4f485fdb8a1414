#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The notebook menus opened: the notebooks list's "Move to" submenu, and History's "Add to
// Notebook" menu with a folder's notebooks.
std::vector<Scene> notebookMenuScenes();

}  // namespace korvane::screenshots
