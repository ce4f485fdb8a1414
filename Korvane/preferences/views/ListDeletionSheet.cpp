/*
 * Keeps a deletion list's view and a ListDeletionModel in step: connectDeletion wires the delete
 * button and the list's selection into the model, and the model's signals back into showSelection,
 * showButtons, showConfirmation and showError. connectDeletion has to run before done or any of
 * the show methods, because each of them reads deletionModel_ without checking it. Selection flows
 * both ways, and applyingSelection_ keeps the sheet's own changes from being echoed back. The
 * confirmation and the alert are each held by a QPointer and delete themselves when closed.
 */
#include "Korvane/preferences/views/ListDeletionSheet.h"

#include "Korvane/preferences/views/DeletionConfirmation.h"
#include "Korvane/shell/views/Alerts.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane {

void ListDeletionSheet::connectDeletion(ListDeletionModel& model) {
    deletionModel_ = &model;
    connect(delete_, &QPushButton::clicked, &model, &ListDeletionModel::requestDeletion);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Changes made by showSelection are skipped, so the model's own selection is not written
        // back into it.
        if (applyingSelection_) {
            return;
        }
        QList<int> rows;
        // Only the row numbers reach the model; the list's item texts are never passed on.
        for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        deletionModel_->setSelectedRows(rows);
    });
    connect(&model, &ListDeletionModel::selectionChanged, this, &ListDeletionSheet::showSelection);
    connect(&model, &ListDeletionModel::deletingChanged, this, [this] { showButtons(); });
    connect(&model, &ListDeletionModel::pendingDeletionChanged, this,
            &ListDeletionSheet::showConfirmation);
    connect(&model, &ListDeletionModel::errorChanged, this, &ListDeletionSheet::showError);
}

void ListDeletionSheet::done(int result) {
    // Closing the sheet in any way stops its scan; a deletion goes on.
    deletionModel_->stop();
    if (confirmation_) {
        confirmation_->close();
    }
    QDialog::done(result);
}

void ListDeletionSheet::showSelection() {
    // Raised only around the select call, so the selectionChanged handler above ignores the change
    // it causes.
    applyingSelection_ = true;
    QItemSelection selection;
    for (int row : deletionModel_->selectedRows()) {
        const QModelIndex index = list_->model()->index(row, 0);
        selection.select(index, index);
    }
    // ClearAndSelect replaces the whole selection, so an empty row list leaves nothing selected.
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    applyingSelection_ = false;
    showButtons();
}

void ListDeletionSheet::showButtons() {
    delete_->setText(deletionModel_->deleteTitle());
    delete_->setAccessibleName(deletionModel_->deleteTitle());
    delete_->setEnabled(deletionModel_->canDelete());
    list_->setEnabled(!deletionModel_->isDeleting());
}

void ListDeletionSheet::showConfirmation() {
    // A pending count of zero means there is no request to confirm, so no box opens.
    if (!deletionModel_->pendingCount()) {
        return;
    }
    // Only one confirmation is open at a time; any earlier box is closed before the new one is
    // made.
    if (confirmation_) {
        confirmation_->close();
    }
    confirmation_ = deletionConfirmation(deletionModel_->confirmationTitle(),
                                         deletionModel_->confirmationMessage(), this)
                        .release();
    confirmation_->setAttribute(Qt::WA_DeleteOnClose);
    // The box is captured by pointer because confirmation_ may already hold a newer box by the
    // time this one finishes.
    connect(confirmation_, &QMessageBox::finished, this, [this, box = confirmation_.data()] {
        if (confirmedDeletion(*box)) {
            deletionModel_->confirmDeletion();
        } else {
            deletionModel_->cancelDeletion();
        }
    });
    confirmation_->open();
}

void ListDeletionSheet::showError() {
    // While an alert is open, a new error opens no second one.
    if (deletionModel_->error().isEmpty() || alert_) {
        return;
    }
    alert_ = alerts::errorAlert(
                 ApplicationError::internalError(deletionModel_->error().toStdString()), this)
                 .release();
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the alert clears the model's error, which lets the next error open an alert of its
    // own.
    connect(alert_, &QMessageBox::finished, deletionModel_, &ListDeletionModel::clearError);
    alert_->open();
}

}  // namespace korvane
