#pragma once

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "Korvane/history/MenuEntry.h"
#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// The "Move to" submenu of the notebooks list's context menu: moves the notebooks the menu
// acts on into one folder, or out of every folder. Built when the context menu opens, from
// the store's folders at that moment. Lives on the store's thread.
class NotebookMoveToMenu {
    Q_DECLARE_TR_FUNCTIONS(NotebookMoveToMenu)

  public:
    // `notebooks` in the caller's order; `store` must outlive the menu and its entries.
    NotebookMoveToMenu(NotebookStore& store, std::vector<std::shared_ptr<Notebook>> notebooks);

    // The submenu "Move to": "Notebooks" (off when no notebook is in a folder); then, with any
    // folder, a separator and one entry per folder, by name in code-point order, titled with
    // its name and off when every notebook is already in it (also with no notebooks).
    MenuEntry entry() const;

    // Sets the folder of each notebook, in order, to `folder` (none: out of every folder), as
    // one change of `store`. Names no undo step and does not save; `trashed` and the list's
    // selection stay as they are. A folder or notebook no longer in the store (deleted while
    // the menu was open) is left alone.
    static void move(NotebookStore& store, const std::vector<std::shared_ptr<Notebook>>& notebooks,
                     const std::shared_ptr<Folder>& folder);

  private:
    NotebookStore& store_;
    std::vector<std::shared_ptr<Notebook>> notebooks_;
};

}  // namespace korvane
