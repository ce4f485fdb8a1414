#include "Korvane/notebooks/NotebookMoveToMenu.h"

#include <algorithm>

#include "Korvane/shared/MenuTitle.h"
#include "KorvaneKit/notebooks/Folder.h"

namespace korvane {

NotebookMoveToMenu::NotebookMoveToMenu(NotebookStore& store,
                                       std::vector<std::shared_ptr<Notebook>> notebooks)
    : store_(store), notebooks_(std::move(notebooks)) {}

MenuEntry NotebookMoveToMenu::entry() const {
    MenuEntry menu;
    menu.kind = MenuEntry::Kind::submenu;
    //: Context menu of the notebooks list: the submenu that moves notebooks into a folder
    menu.title = tr("Move to");

    NotebookStore* store = &store_;
    const auto notebooks = notebooks_;
    const auto moving = [store, notebooks](std::shared_ptr<Folder> folder) {
        return [store, notebooks, folder = std::move(folder)] { move(*store, notebooks, folder); };
    };

    MenuEntry out;
    //: "Move to" entry that takes notebooks out of every folder
    out.title = tr("Notebooks");
    out.enabled = std::any_of(notebooks_.begin(), notebooks_.end(),
                              [](const auto& notebook) { return notebook->folder() != nullptr; });
    out.action = moving(nullptr);
    menu.children.push_back(std::move(out));

    const auto folders = store_.fetch<Folder>({}, {sortByNameCodePoints<Folder>()});
    if (!folders.empty()) {
        menu.children.push_back(MenuEntry::separator());
    }
    for (const auto& folder : folders) {
        MenuEntry into;
        into.title = menuTitle(folder->name());
        // Folders compare as stored objects: two folders of one name are two targets. With
        // no notebooks every notebook is "already there", so the entry is off.
        into.enabled =
            !std::all_of(notebooks_.begin(), notebooks_.end(),
                         [&](const auto& notebook) { return notebook->folder() == folder; });
        into.action = moving(folder);
        menu.children.push_back(std::move(into));
    }
    return menu;
}

void NotebookMoveToMenu::move(NotebookStore& store,
                              const std::vector<std::shared_ptr<Notebook>>& notebooks,
                              const std::shared_ptr<Folder>& folder) {
    if (folder && !folder->isInserted()) {
        return;
    }
    store.performChange([&] {
        for (const auto& notebook : notebooks) {
            if (notebook->isInserted()) {
                notebook->setFolder(folder);
            }
        }
    });
}

}  // namespace korvane
