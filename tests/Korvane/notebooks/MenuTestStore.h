#pragma once

// A notebook store in a temporary folder with a window's undo manager, for the tests of the
// notebook menus, and a plain-text picture of a menu.

#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Korvane/history/MenuEntry.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "KorvaneKit/notebooks/Folder.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

namespace korvane::testing {

class MenuTestStore {
  public:
    // The store in a temporary folder, or at `path`.
    explicit MenuTestStore(const std::filesystem::path& path = {})
        : notebooks_(path.empty() ? folder_ / "data.store" : path) {
        EXPECT_TRUE(eventually([&] { return notebooks_.isLoaded(); }));
        store().setUndoManager(undo_);
    }

    NotebookStore& store() { return notebooks_.store(); }
    UndoManager& undo() { return *undo_; }

    std::shared_ptr<Folder> folder(const std::string& name) {
        auto folder = std::make_shared<Folder>(name);
        store().insert(folder);
        return folder;
    }
    std::shared_ptr<Notebook> notebook(const std::string& name,
                                       const std::shared_ptr<Folder>& in = nullptr,
                                       bool trashed = false) {
        auto notebook = std::make_shared<Notebook>(name);
        store().performChange([&] {
            store().insert(notebook);
            notebook->setFolder(in);
            notebook->setTrashed(trashed);
        });
        return notebook;
    }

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
    static const MenuEntry& entryTitled(const std::vector<MenuEntry>& entries,
                                        const QString& title) {
        for (const auto& entry : entries) {
            if (entry.title == title) {
                return entry;
            }
        }
        throw std::runtime_error("no entry " + title.toStdString());
    }

  private:
    TemporaryDirectory folder_;
    ApplicationNotebooks notebooks_;
    std::shared_ptr<UndoManager> undo_ = std::make_shared<UndoManager>();
};

}  // namespace korvane::testing
