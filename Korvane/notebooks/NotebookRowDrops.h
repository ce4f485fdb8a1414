#pragma once

#include <QMimeData>
#include <QStringList>
#include <memory>
#include <vector>

#include "Korvane/notebooks/NotebookDropItems.h"
#include "Korvane/notebooks/NotebookEditorModel.h"
#include "Korvane/notebooks/NotebookRowDrag.h"

namespace korvane {

// The notebook editor's drag and drop: what dragged rows carry, and the drops onto its rows
// or onto its empty state. A drop moves the rows of this notebook that it names and inserts
// every other text as new command rows; a notebook in Recently Deleted takes nothing. Drags
// offer the copy action only: a move would let Qt delete the source rows, so reordering goes
// through moveDroppedRows(). Lives on the GUI thread with its editor.
class NotebookRowDrops {
  public:
    explicit NotebookRowDrops(NotebookEditorModel& editor) : editor_(editor) {}

    // The payload of `rows`, in the given order: each row's identity in this store and its
    // text with the editor's placeholder values filled in. Built when a drag begins.
    std::vector<NotebookRowDrag> payload(
        const std::vector<std::shared_ptr<NotebookRow>>& rows) const;
    // What a drag of `rows` carries (NotebookRowDrag::mimeData of the payload).
    std::unique_ptr<QMimeData> dragMimeData(
        const std::vector<std::shared_ptr<NotebookRow>>& rows) const;

    // Whether drops land at all: not while the notebook is in Recently Deleted.
    bool acceptsDrops() const;

    // A drop onto the rows before `position` (in display order). Items naming a row the
    // editor shows now move that row (one step, "Move Notebook Row(s)"); the non-empty texts
    // of the others become command rows right after the moved rows, or at `position` when
    // none moved (a second step, "Add to Notebook"). An id of another store or of a row not
    // shown is only text. Returns whether anything changed; a notebook in Recently Deleted
    // changes nothing.
    bool insertDroppedItems(const std::vector<NotebookDropItem>& items, int position);
    // Moves those of `rows` that the editor shows (a row given twice counts once) as one
    // block before `position` (counted before the move, clamped to the rows), keeping their
    // order, as one undo step. Returns the position right after the last moved row, or
    // `position` unchanged when none of them is shown.
    int moveDroppedRows(const std::vector<std::shared_ptr<NotebookRow>>& rows, int position);
    // The empty state's drop: one command row per non-empty string from position 0, nothing
    // trimmed. False, with nothing changed, on a notebook in Recently Deleted or when no
    // non-empty string remains.
    bool dropStrings(const QStringList& strings);

  private:
    NotebookEditorModel& editor_;
};

}  // namespace korvane
