#pragma once

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "Korvane/notebooks/NotebookDropItems.h"
#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// A drop onto a notebook of the notebooks list: commands dragged from History, rows dragged
// from a notebook, or plain text.
class NotebookListDrop {
    Q_DECLARE_TR_FUNCTIONS(NotebookListDrop)

  public:
    // Appends one command row per non-empty item (nothing trimmed) after the notebook's last
    // row, as one undo step "Add to Notebook". Refused (false, nothing changed) for a
    // notebook in Recently Deleted or when no item has text. Neither saves nor selects.
    static bool dropOnNotebook(NotebookStore& store, const std::shared_ptr<Notebook>& notebook,
                               const std::vector<NotebookDropItem>& items);
};

}  // namespace korvane
