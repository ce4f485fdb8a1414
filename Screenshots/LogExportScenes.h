#pragma once

#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The log-export sheet: idle, while an export runs, and with the alert of a failed export.
std::vector<Scene> logExportScenes();

}  // namespace korvane::screenshots
