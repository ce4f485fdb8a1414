#pragma once

#include <QMenu>
#include <functional>
#include <vector>

#include "Korvane/history/MenuEntry.h"

namespace korvane {

// Fills `menu` with `entries`: actions call their entry's action, checkable entries show
// their state, submenus nest. `dateMenu` is asked for the Date menu's place, if any, and
// `notebookMenu` for the "Add to Notebook" menu's.
void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries,
              const std::function<QMenu*(QMenu& parent)>& dateMenu = {},
              const std::function<QMenu*(QMenu& parent)>& notebookMenu = {});

}  // namespace korvane
