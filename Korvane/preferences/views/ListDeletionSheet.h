#pragma once

#include <QDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "Korvane/preferences/ListDeletionModel.h"

namespace korvane {

// The part of a sheet that lists stored history for deleting that every such sheet shares: the
// list's selection kept in step with the model's, the delete button, the confirmation of a
// deletion and the alert of a failure. Every way of closing the sheet stops the model's scan;
// a deletion goes on without it.
class ListDeletionSheet : public QDialog {
    Q_OBJECT

  public:
    QListWidget* list() const { return list_; }
    QPushButton* deleteButton() const { return delete_; }
    // The open confirmation or alert, or null.
    QMessageBox* confirmation() const { return confirmation_; }
    QMessageBox* alert() const { return alert_; }

    void done(int result) override;

  protected:
    using QDialog::QDialog;

    // Ties list_ and delete_, which the sheet has made and laid out, to `model`, which outlives
    // every use of the sheet.
    void connectDeletion(ListDeletionModel& model);
    // The model's selection shown in the list, then the buttons.
    void showSelection();
    // The delete button's title and state, and the list disabled while deleting.
    virtual void showButtons();

    QListWidget* list_ = nullptr;
    QPushButton* delete_ = nullptr;
    // Set while the sheet itself changes the list, so that the change is not taken for the
    // user's selection.
    bool applyingSelection_ = false;

  private:
    void showConfirmation();
    void showError();

    ListDeletionModel* deletionModel_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    QPointer<QMessageBox> alert_;
};

}  // namespace korvane
