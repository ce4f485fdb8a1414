/*
 * Keeps a list sheet's selection as row keys rather than row indexes, turns it into a set of keys
 * awaiting confirmation, and hands the confirmed keys to the subclass's deleteKeys(). The calls go
 * in order: requestDeletion() fills the pending set, then cancelDeletion() drops it or
 * confirmDeletion() moves it into a running deletion. That deletion ends through
 * setDeleting(false) or deletionFailed(). Every signal except errorChanged() from setError() fires
 * only when its state really changes.
 */
#include "Korvane/preferences/ListDeletionModel.h"

namespace korvane {

// Each index is mapped back through rowKey(), so a selected key whose row has left the list yields
// no row, and the loop's order makes the result ascending.
QList<int> ListDeletionModel::selectedRows() const {
    QList<int> rows;
    for (int row = 0; row < rowCount(); ++row) {
        if (selection_.contains(rowKey(row))) {
            rows.push_back(row);
        }
    }
    return rows;
}

void ListDeletionModel::setSelectedRows(const QList<int>& rows) {
    std::set<std::string> selection;
    for (int row : rows) {
        // Out-of-range indexes are dropped, and duplicate indexes collapse into one key in the
        // set.
        if (row >= 0 && row < rowCount()) {
            selection.insert(rowKey(row));
        }
    }
    if (selection != selection_) {
        selection_ = std::move(selection);
        emit selectionChanged();
    }
}

QString ListDeletionModel::deleteTitle() const {
    return selection_.empty() ? tr("Delete All") : tr("Delete Selected");
}

bool ListDeletionModel::canDelete() const {
    return isListComplete() && rowCount() > 0 && !deleting_;
}

void ListDeletionModel::requestDeletion() {
    if (!canDelete()) {
        return;
    }
    // With no selection, every listed key is pending: for example, three rows and nothing selected
    // give a pending count of 3.
    if (!selection_.empty()) {
        pendingDeletion_ = selection_;
    } else {
        pendingDeletion_.emplace();
        for (int row = 0; row < rowCount(); ++row) {
            pendingDeletion_->insert(rowKey(row));
        }
    }
    emit pendingDeletionChanged();
}

std::optional<int64_t> ListDeletionModel::pendingCount() const {
    if (!pendingDeletion_) {
        return std::nullopt;
    }
    return static_cast<int64_t>(pendingDeletion_->size());
}

void ListDeletionModel::cancelDeletion() {
    if (pendingDeletion_) {
        pendingDeletion_.reset();
        emit pendingDeletionChanged();
    }
}

void ListDeletionModel::confirmDeletion() {
    if (!pendingDeletion_ || deleting_) {
        return;
    }
    // The pending set is cleared and announced before the deletion starts, so the confirmation
    // closes. Deleting is set before deleteKeys() runs, so canDelete() stays false and a second
    // confirm returns early.
    std::set<std::string> keys = std::move(*pendingDeletion_);
    pendingDeletion_.reset();
    emit pendingDeletionChanged();
    setDeleting(true);
    deleteKeys(std::move(keys));
}

void ListDeletionModel::unselect(const std::set<std::string>& keys) {
    const size_t before = selection_.size();
    std::erase_if(selection_, [&](const std::string& key) { return keys.contains(key); });
    if (selection_.size() != before) {
        emit selectionChanged();
    }
}

void ListDeletionModel::deletionFailed(const QString& error) {
    setError(error);
    setDeleting(false);
}

void ListDeletionModel::setDeleting(bool deleting) {
    if (deleting_ != deleting) {
        deleting_ = deleting;
        emit deletingChanged();
    }
}

// Unlike clearError(), this emits even when the text is unchanged.
void ListDeletionModel::setError(const QString& error) {
    error_ = error;
    emit errorChanged();
}

void ListDeletionModel::clearError() {
    if (!error_.isEmpty()) {
        error_.clear();
        emit errorChanged();
    }
}

}  // namespace korvane
