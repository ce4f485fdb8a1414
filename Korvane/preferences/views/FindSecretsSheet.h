#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <memory>

#include "Korvane/preferences/FindSecretsViewModel.h"

namespace korvane {

// The secret finder's sheet: "Scanning History…" with a bar, then the commands that look
// like they hold a secret (redacted, with their runs and newest day) or "No Secrets Found".
// Its widgets hold row numbers and redacted texts only. Starts its scan when first shown;
// every way of closing it (Done, Escape, the close button) stops the scan, while a deletion
// goes on without it.
class FindSecretsSheet : public QDialog {
    Q_OBJECT

  public:
    static constexpr QSize minimumSheetSize{640, 480};

    // `dataService` must outlive the sheet.
    explicit FindSecretsSheet(ServiceThread& dataService, QWidget* parent = nullptr,
                              FindSecretsViewModel::Scanner scanner = {});
    ~FindSecretsSheet() override;

    FindSecretsViewModel& model() const { return *model_; }
    QProgressBar* progressBar() const { return progress_; }
    QListWidget* list() const { return list_; }
    QWidget* emptyState() const { return empty_; }
    // The page shown: the progress, the empty state or the list.
    QWidget* currentPage() const { return pages_->currentWidget(); }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* doneButton() const { return done_; }
    // The open confirmation or alert, or null.
    QMessageBox* confirmation() const { return confirmation_; }
    QMessageBox* alert() const { return alert_; }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showProgress();
    void showMatches();
    void showSelection();
    void showButtons();
    void showConfirmation();
    void showError();

    std::unique_ptr<FindSecretsViewModel> model_;
    QStackedWidget* pages_;
    QWidget* scanning_;
    QProgressBar* progress_;
    QWidget* empty_;
    QWidget* listPage_;
    QListWidget* list_;
    QPushButton* delete_;
    QPushButton* done_;
    QPointer<QMessageBox> confirmation_;
    QPointer<QMessageBox> alert_;
    bool applyingSelection_ = false;
};

}  // namespace korvane
