#pragma once

#include <QString>

#include "Korvane/shell/WindowModel.h"

// How a statistics card sends the user to the History list of its own window. Each setter of
// the window's search tells its observers and schedules a search only when its value changes,
// so the changes below run at most one search, after the search's debounce.
namespace korvane::history_links {

// Clears the session and directory filters, searches for `command`, then selects History.
void showCommand(WindowModel& window, const QString& command);
// Clears the session filter and the search words, filters to `directory`, then selects
// History.
void showDirectory(WindowModel& window, const QString& directory);

}  // namespace korvane::history_links
