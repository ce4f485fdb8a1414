#pragma once

// The notebook store of the tests of the notebook menus, and a plain-text picture of a menu.

#include <QString>
#include <string>
#include <vector>

#include "Korvane/history/MenuEntry.h"
#include "history/MenuEntryTestSupport.h"
#include "notebooks/NotebookTestStore.h"

namespace korvane::testing {

class MenuTestStore : public NotebookTestStore {
  public:
    using NotebookTestStore::NotebookTestStore;

    // One text per entry: "-" for a separator, "title >" for a submenu, "(off) " in front of
    // a disabled entry.
    static std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
        std::vector<std::string> texts;
        for (const auto& entry : entries) {
            std::string text = entry.title.toStdString();
            if (entry.kind == MenuEntry::Kind::separator) {
                text = "-";
            } else if (entry.kind == MenuEntry::Kind::submenu) {
                text += " >";
            }
            texts.push_back((entry.enabled ? "" : "(off) ") + text);
        }
        return texts;
    }
};

}  // namespace korvane::testing
