#pragma once

#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// The log-export sheet and the text it exports after a short use of the real programs:
// korvane-background syncing to a store file, kovo recording commands as a shell hook does,
// and korvane started and ended, all in a container of the scene's own.
Scene realLogExportScene();

}  // namespace korvane::screenshots
