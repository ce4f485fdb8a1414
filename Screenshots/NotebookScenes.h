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
// window drawn over it); an unusable one cannot be read. It saves when a scene saves: its
// autosave, or the try again after a failed save, never comes while the scenes render, however
// long they take.
ApplicationNotebooks& sceneStore(bool usable = true,
                                 std::chrono::milliseconds autosaveDelay = std::chrono::hours(24));

}  // namespace korvane::screenshots
