#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <memory>

#include "Korvane/preferences/FindSecretsViewModel.h"
#include "Korvane/preferences/views/ListDeletionSheet.h"

namespace korvane {

// The secret finder's sheet: "Scanning History…" with a bar, then the commands that look
// like they hold a secret (redacted, with their runs and newest day) or "No Secrets Found".
// Its widgets hold row numbers and redacted texts only. Starts its scan when first shown;
// every way of closing it (Done, Escape, the close button) stops the scan, while a deletion
// goes on without it.
class FindSecretsSheet : public ListDeletionSheet {
    Q_OBJECT

  public:
    static constexpr QSize minimumSheetSize{640, 480};

    // `dataService` must outlive the sheet.
    explicit FindSecretsSheet(ServiceThread& dataService, QWidget* parent = nullptr,
                              FindSecretsViewModel::Scanner scanner = {});

    FindSecretsViewModel& model() const { return *model_; }
    QProgressBar* progressBar() const { return progress_; }
    QWidget* emptyState() const { return empty_; }
    // The page shown: the progress, the empty state or the list.
    QWidget* currentPage() const { return pages_->currentWidget(); }
    QPushButton* doneButton() const { return done_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showProgress();
    void showMatches();

    std::unique_ptr<FindSecretsViewModel> model_;
    QStackedWidget* pages_;
    QWidget* scanning_;
    QProgressBar* progress_;
    QWidget* empty_;
    QWidget* listPage_;
    QPushButton* done_;
};

}  // namespace korvane
