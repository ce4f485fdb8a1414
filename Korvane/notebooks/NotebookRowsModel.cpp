/*
 * Mirrors the notebook editor's rows for a list view. It keeps its own copy of the row pointers
 * and, on every rowsChanged signal, brings that copy to the editor's order through single
 * removals, insertions and moves, then redraws every row. Presentations are built when a role or
 * delegate asks for them, and only rows of 2000 bytes or more are cached, in a short
 * most-recently-read list. Drag payloads and drops are handed to NotebookRowDrops. Only the copy
 * action is offered, and drops land only between rows.
 */
#include "Korvane/notebooks/NotebookRowsModel.h"

#include <algorithm>
#include <set>

namespace korvane {

NotebookRowsModel::NotebookRowsModel(NotebookEditorModel& editor, QObject* parent)
    : QAbstractListModel(parent), editor_(editor), rows_(editor.rows()), drops_(editor) {
    connect(&editor_, &NotebookEditorModel::rowsChanged, this, &NotebookRowsModel::reload);
}

void NotebookRowsModel::reload() {
    const auto rows = editor_.rows();
    // The vectors hold shared pointers, so this compares row identity and order, not text. An edit
    // inside a row leaves them equal and only redraws.
    const bool structural = rows != rows_;
    if (structural) {
        // Rows come and go one by one, never in a reset: the list keeps the editors open on
        // the rows that stay (the caret, the typing), and a reset's release of every editor
        // would move the focus from field to field while the list forgets its editors.
        std::set<std::string> kept;
        for (const auto& row : rows) {
            kept.insert(row->id());
        }
        // Walking from the back keeps the positions still to be checked valid after each erase.
        for (int position = static_cast<int>(rows_.size()) - 1; position >= 0; --position) {
            if (kept.count(rows_[static_cast<size_t>(position)]->id()) == 0) {
                beginRemoveRows({}, position, position);
                rows_.erase(rows_.begin() + position);
                endRemoveRows();
            }
        }
        // After the removals, each target position already holds its row, or the row sits further
        // down and moves up, or it is new and is inserted. Example: rows_ [A,B,C] and rows
        // [C,A,B]: position 0 moves C from 2 to 0; positions 1 and 2 then match.
        for (size_t position = 0; position < rows.size(); ++position) {
            if (position < rows_.size() && rows_[position] == rows[position]) {
                continue;
            }
            // Positions before this one already hold their final rows, so the search starts here.
            const auto found = std::find(rows_.begin() + static_cast<std::ptrdiff_t>(position),
                                         rows_.end(), rows[position]);
            const int to = static_cast<int>(position);
            if (found == rows_.end()) {
                beginInsertRows({}, to, to);
                rows_.insert(rows_.begin() + to, rows[position]);
                endInsertRows();
                continue;
            }
            const int from = static_cast<int>(found - rows_.begin());
            // Here from is always greater than to, because the row at `to` differs from the wanted
            // one. Qt's destination index is therefore the row's final position as it stands.
            beginMoveRows({}, from, from, {}, to);
            auto moved = *found;
            rows_.erase(found);
            rows_.insert(rows_.begin() + to, std::move(moved));
            endMoveRows();
        }
    }
    // Edits of a row's text or of the placeholders: redraw in place.
    if (!rows_.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
    }
}

std::shared_ptr<NotebookRow> NotebookRowsModel::rowAt(int row) const {
    // Out-of-range positions give null; every caller here checks it before use.
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)]
                                                            : nullptr;
}

int NotebookRowsModel::rowOf(const std::string& id) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&id](const auto& row) { return row->id() == id; });
    // A linear scan; -1 when no row has that id.
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

NotebookRowPresentation NotebookRowsModel::presentation(const QModelIndex& index) const {
    const auto row = rowAt(index.row());
    if (!row) {
        return {};
    }
    // The limit is in bytes of the stored UTF-8 text. Shorter rows are presented afresh on every
    // call, and at most four long rows are kept.
    constexpr size_t keptFrom = 2000;
    constexpr size_t keptRows = 4;
    // A copy, because a cache entry stores it and each lookup compares it.
    auto placeholders = editor_.placeholderValues();
    if (row->text().size() < keptFrom) {
        return NotebookRowPresentation::of(*row, placeholders);
    }
    for (auto it = presented_.begin(); it != presented_.end(); ++it) {
        // A hit needs the same id, type, text and placeholder values. Any edit misses, and the
        // stale entry drops off the back later.
        if (it->id == row->id() && it->type == row->type() && it->text == row->text() &&
            it->placeholders == placeholders) {
            NotebookRowPresentation shown = it->shown;
            // Moving the hit to the front makes the eviction below drop the row read longest ago.
            if (it != presented_.begin()) {
                Presented latest = std::move(*it);
                presented_.erase(it);
                presented_.push_front(std::move(latest));
            }
            return shown;
        }
    }
    NotebookRowPresentation shown = NotebookRowPresentation::of(*row, placeholders);
    // The new entry goes in front; a fifth entry pushes out the last one.
    presented_.push_front({row->id(), row->type(), row->text(), std::move(placeholders), shown});
    if (presented_.size() > keptRows) {
        presented_.pop_back();
    }
    return shown;
}

int NotebookRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no item has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NotebookRowsModel::data(const QModelIndex& index, int role) const {
    const auto row = rowAt(index.row());
    if (!row) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case textRole:
            return QString::fromStdString(row->text());
        case Qt::AccessibleTextRole:
            return presentation(index).shownText;
        case idRole:
            return QString::fromStdString(row->id());
        case typeRole:
            // A missing type reports as a note, matching the presentation.
            return static_cast<int>(row->type().value_or(NotebookRowType::note));
        default:
            return {};
    }
}

Qt::ItemFlags NotebookRowsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (!index.isValid()) {
        // The list takes drops between its rows, never onto one.
        return flags | Qt::ItemIsDropEnabled;
    }
    // While editing, the rows are fields and carry no payload.
    return editor_.isEditing() ? flags : flags | Qt::ItemIsDragEnabled;
}

QStringList NotebookRowsModel::mimeTypes() const {
    return notebookDropMimeTypes();
}

QMimeData* NotebookRowsModel::mimeData(const QModelIndexList& indexes) const {
    // The view lists the rows in the order they were selected; the payload is in display
    // order.
    std::set<int> positions;
    for (const auto& index : indexes) {
        if (index.isValid() && rowAt(index.row())) {
            positions.insert(index.row());
        }
    }
    std::vector<std::shared_ptr<NotebookRow>> rows;
    rows.reserve(positions.size());
    for (const int position : positions) {
        rows.push_back(rowAt(position));
    }
    // Returning null gives the view no data, so no drag starts; a drag is also refused while
    // editing.
    if (rows.empty() || editor_.isEditing()) {
        return nullptr;
    }
    // The view takes the data over.
    return drops_.dragMimeData(rows).release();
}

bool NotebookRowsModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                        const QModelIndex& parent) const {
    // Only copies are accepted, and only between rows (an invalid parent), never in Recently
    // Deleted, and only with data the notebook drop items can read.
    return data != nullptr && action == Qt::CopyAction && !parent.isValid() &&
           drops_.acceptsDrops() && offersNotebookDropItems(*data);
}

bool NotebookRowsModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                     int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    // Dropped on empty space below the rows: after the last one.
    const int position = row >= 0 ? row : rowCount();
    // `position` is a display position; insertDroppedItems decides which items move rows and which
    // add new ones.
    return drops_.insertDroppedItems(notebookDropItems(*data), position);
}

Qt::DropActions NotebookRowsModel::supportedDragActions() const {
    return Qt::CopyAction;
}

Qt::DropActions NotebookRowsModel::supportedDropActions() const {
    return Qt::CopyAction;
}

}  // namespace korvane
