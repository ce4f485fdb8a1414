#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// A notebook leaving the application: the warning after a failed Markdown export and the
// question before a link of another scheme than the web's or mail's opens.
std::vector<Scene> notebookExportScenes();

}  // namespace korvane::screenshots
