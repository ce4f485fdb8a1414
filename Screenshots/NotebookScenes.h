#pragma once

#include <chrono>
#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane {
class ApplicationNotebooks;
}

namespace korvane::screenshots {

// The notebooks page: a notebook viewed and edited, the empty states, Recently Deleted,
// hostile text, an unavailable store, the bar of saves that fail and the search popup over the
// list.
std::vector<Scene> notebookScenes();

// A notebook store of the scene's own, loaded, living until the application ends (past the
// window drawn over it); an unusable one cannot be read.
ApplicationNotebooks& sceneStore(bool usable = true,
                                 std::chrono::milliseconds autosaveDelay = std::chrono::seconds(2));

}  // namespace korvane::screenshots
