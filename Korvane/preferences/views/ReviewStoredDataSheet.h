#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "Korvane/preferences/ReviewStoredDataViewModel.h"

namespace korvane {

// The review of the stored history against the stored exclude expression: a heading, the bar
// of rows examined, and the matching runs as plain text, one row per run. Starts its scan when
// first shown; every way of closing it stops the scan, while a deletion goes on without it.
// Closes itself after a successful deletion.
class ReviewStoredDataSheet : public QDialog {
    Q_OBJECT

  public:
    static constexpr QSize minimumSheetSize{640, 480};

    // `dataService` must outlive the sheet.
    explicit ReviewStoredDataSheet(ServiceThread& dataService, QWidget* parent = nullptr,
                                   ReviewStoredDataViewModel::Matcher matcher = {});
    ~ReviewStoredDataSheet() override;

    ReviewStoredDataViewModel& model() const { return *model_; }
    QLabel* heading() const { return heading_; }
    QProgressBar* progressBar() const { return progress_; }
    QListWidget* list() const { return list_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* cancelButton() const { return cancel_; }
    QMessageBox* confirmation() const { return confirmation_; }
    QMessageBox* alert() const { return alert_; }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showProgress();
    void showRows();
    void showSelection();
    void showButtons();
    void showConfirmation();
    void showError();

    std::unique_ptr<ReviewStoredDataViewModel> model_;
    QLabel* heading_;
    QProgressBar* progress_;
    QListWidget* list_;
    QPushButton* delete_;
    QPushButton* cancel_;
    QPointer<QMessageBox> confirmation_;
    QPointer<QMessageBox> alert_;
    bool applyingSelection_ = false;
    int rowHeight_ = 0;
};

}  // namespace korvane
