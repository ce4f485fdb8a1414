/*
 * Turns items dropped onto a notebook in the notebooks list into appended command rows, handing
 * their non-empty texts to the same appending path the Add to Notebook menu uses.
 */
#include "Korvane/notebooks/NotebookListDrop.h"

#include "Korvane/notebooks/AddToNotebookMenu.h"

namespace korvane {

bool NotebookListDrop::dropOnNotebook(NotebookStore& store,
                                      const std::shared_ptr<Notebook>& notebook,
                                      const std::vector<NotebookDropItem>& items) {
    if (!notebook || notebook->trashed()) {
        return false;
    }
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (const auto& item : items) {
        if (!item.text.isEmpty()) {
            texts.push_back(item.text.toStdString());
        }
    }
    if (texts.empty()) {
        return false;
    }
    // appendingCommands returns the menu's action for a notebook, which is called at once, so a
    // drop appends exactly as that menu entry would.
    AddToNotebookMenu::appendingCommands(store, std::move(texts))(notebook);
    return true;
}

}  // namespace korvane
