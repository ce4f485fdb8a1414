#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "Korvane/preferences/ReviewStoredDataViewModel.h"
#include "Korvane/preferences/views/ListDeletionSheet.h"

namespace korvane {

// The review of the stored history against the stored exclude expression: a heading, the bar
// of rows examined, and the matching runs as plain text, one row per run with its date and
// directory below the command. Starts its scan when first shown; once the scan ended, the
// heading says what it found (and a note under it how many runs the expression could not
// decide on in time), the bar goes and Cancel becomes Done. Every way of closing it
// stops the scan, while a deletion goes on without it. Closes itself after a successful
// deletion.
class ReviewStoredDataSheet : public ListDeletionSheet {
    Q_OBJECT

  public:
    static constexpr QSize minimumSheetSize{640, 480};

    // `dataService` must outlive the sheet.
    explicit ReviewStoredDataSheet(ServiceThread& dataService, QWidget* parent = nullptr,
                                   ReviewStoredDataViewModel::Matcher matcher = {});

    ReviewStoredDataViewModel& model() const { return *model_; }
    QLabel* heading() const { return heading_; }
    // How many runs could not be checked, and why; hidden when there were none.
    QLabel* note() const { return note_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showProgress();
    void showRows();
    // Also the progress, which fills once the scan is finished.
    void showButtons() override;

    std::unique_ptr<ReviewStoredDataViewModel> model_;
    QLabel* heading_;
    QLabel* note_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QString cancelText_;
    QIcon cancelIcon_;
    int rowHeight_ = 0;
};

}  // namespace korvane
