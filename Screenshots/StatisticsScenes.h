#pragma once

#include <functional>
#include <vector>

#include "Korvane/shell/views/MainWindow.h"
#include "Screenshots/Scenes.h"

namespace korvane::screenshots {

// Gives `window` a Statistics page over the fixture, with a statistics store of its own that
// goes with the window.
void attachStatistics(MainWindow& window, SceneContext& context);

// Selects the Statistics page of a window that attachStatistics() gave one; with `loaded`,
// returns once its period and years are computed and its cards have taken their places.
std::function<void(QWidget&, SceneContext&)> showingStatistics(bool loaded);

// The main window's Statistics page: loaded, loading, narrow, and scrolled to the new tools.
std::vector<Scene> statisticsScenes();

}  // namespace korvane::screenshots
