#include "Korvane/notebooks/NotebookRowsModel.h"

#include <algorithm>

namespace korvane {

NotebookRowsModel::NotebookRowsModel(NotebookEditorModel& editor, QObject* parent)
    : QAbstractListModel(parent), editor_(editor), rows_(editor.rows()) {
    connect(&editor_, &NotebookEditorModel::rowsChanged, this, &NotebookRowsModel::reload);
}

void NotebookRowsModel::reload() {
    auto rows = editor_.rows();
    if (rows == rows_) {
        // Edits of a row's text or of the placeholders: redraw in place.
        if (!rows_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        }
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

std::shared_ptr<NotebookRow> NotebookRowsModel::rowAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)]
                                                            : nullptr;
}

int NotebookRowsModel::rowOf(const std::string& id) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&id](const auto& row) { return row->id() == id; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

NotebookRowPresentation NotebookRowsModel::presentation(const QModelIndex& index) const {
    const auto row = rowAt(index.row());
    return row ? NotebookRowPresentation::of(*row, editor_.placeholderValues())
               : NotebookRowPresentation{};
}

int NotebookRowsModel::rowCount(const QModelIndex& parent) const {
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
            return static_cast<int>(row->type().value_or(NotebookRowType::note));
        default:
            return {};
    }
}

}  // namespace korvane
