#pragma once

#include <QMenu>
#include <string>
#include <vector>

#include "Korvane/notebooks/AddToNotebookMenu.h"

namespace korvane {

// The "Add to Notebook" menu that a view places (History's context menu, the command
// inspector): titled and tool-tipped "Add to Notebook", it lists the store's notebooks anew
// each time it opens and hands the chosen or new one to its action.
class AddToNotebookMenuView : public QMenu {
    Q_OBJECT

  public:
    // `store` must outlive the menu.
    AddToNotebookMenuView(NotebookStore& store, AddToNotebookMenu::Action action,
                          QWidget* parent = nullptr);

    // The menu that appends `commands` to the chosen notebook as command rows, one step
    // "Add to Notebook"; owned by `parent`.
    static AddToNotebookMenuView* forCommands(NotebookStore& store,
                                              std::vector<std::string> commands, QWidget* parent);

    AddToNotebookMenu& model() { return model_; }
    // Lists the store's notebooks as they are now (done each time the menu is about to show).
    void refresh();

  private:
    void showAvailability();

    AddToNotebookMenu model_;
};

}  // namespace korvane
