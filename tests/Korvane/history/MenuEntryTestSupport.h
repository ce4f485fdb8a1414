#pragma once

// Finding a menu's entry by its title, for the tests of the menus that models describe.

#include <QString>
#include <stdexcept>
#include <vector>

#include "Korvane/history/MenuEntry.h"

namespace korvane::testing {

inline const MenuEntry& entryTitled(const std::vector<MenuEntry>& entries, const QString& title) {
    for (const auto& entry : entries) {
        if (entry.title == title) {
            return entry;
        }
    }
    throw std::runtime_error("no entry " + title.toStdString());
}

}  // namespace korvane::testing
