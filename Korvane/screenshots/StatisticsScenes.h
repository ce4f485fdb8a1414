#pragma once

#include <vector>

#include "Korvane/screenshots/Scenes.h"
#include "Korvane/shell/views/MainWindow.h"

namespace korvane::screenshots {

// Gives `window` a Statistics page over the fixture, with a statistics store of its own that
// goes with the window.
void attachStatistics(MainWindow& window, SceneContext& context);

// The main window's Statistics page: loaded, loading, narrow, and scrolled to the new tools.
std::vector<Scene> statisticsScenes();

}  // namespace korvane::screenshots
