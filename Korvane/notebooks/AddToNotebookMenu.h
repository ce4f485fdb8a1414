#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Korvane/history/MenuEntry.h"
#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// The "Add to Notebook" menu without the widgets: the store's notebooks outside Recently
// Deleted, grouped by folder, and "New Notebook". It knows nothing of what is added: the
// placing view passes the action that receives the chosen notebook. Built anew each time the
// menu opens, so it always shows the store as it is. Lives on the store's thread.
class AddToNotebookMenu {
    Q_DECLARE_TR_FUNCTIONS(AddToNotebookMenu)

  public:
    using Action = std::function<void(const std::shared_ptr<Notebook>&)>;

    // `store` must outlive the menu and its entries.
    AddToNotebookMenu(NotebookStore& store, Action action);

    // The menu's label and tool tip, "Add to Notebook".
    static QString title();
    // The icon role of the label and of "New Notebook".
    static QString iconRole();

    // In order: "New Notebook"; a separator when anything follows; one submenu per folder
    // that holds a notebook not in Recently Deleted (folders by name in code-point order,
    // titled with the name); the notebooks in no folder. A folder's and the top level's
    // notebooks are stably sorted by name as people read them ("notebook 9" before "Notebook
    // 10"). Names appear as typed (see menuTitle). Choosing a notebook runs the action with it.
    // While the store cannot be used every entry is disabled: nothing added could be kept.
    std::vector<MenuEntry> entries() const;
    // Whether the menu can add anything (the store can be used).
    bool isAvailable() const { return store_.isAvailable(); }
    // Why the store cannot be used (naming the file and the reason); empty while it can.
    QString unavailableReason() const {
        return store_.state() == NotebookStore::State::unavailable
                   ? QString::fromStdString(store_.unavailableMessage())
                   : QString();
    }

    // Runs the action with `notebook`, unless it left the store meanwhile.
    void choose(const std::shared_ptr<Notebook>& notebook) const;
    // Creates "Notebook" in no folder and runs the action with it, as one change that is then
    // saved. A failed save is logged as "failed to add to the new notebook. <error>" and
    // otherwise swallowed; with the store unavailable nothing is made, and that is logged.
    void addToNewNotebook() const;

    // The action of History's menus: appends `commands` (empty ones included) to the chosen
    // notebook as command rows, one change named "Add to Notebook" for undo.
    static Action appendingCommands(NotebookStore& store, std::vector<std::string> commands);

  private:
    NotebookStore& store_;
    Action action_;
};

}  // namespace korvane
