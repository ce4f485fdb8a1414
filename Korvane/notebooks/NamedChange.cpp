/*
 * The undo name is set inside the store's change, so it lands on that change's own step; with no
 * undo manager the change simply runs.
 */
#include "Korvane/notebooks/NamedChange.h"

namespace korvane {

void performNamedChange(NotebookStore& store, const QString& name,
                        const std::function<void()>& change) {
    store.performChange([&] {
        if (UndoManager* undo = store.undoManager()) {
            undo->setActionName(name.toStdString());
        }
        change();
    });
}

}  // namespace korvane
