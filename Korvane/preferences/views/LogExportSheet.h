#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "Korvane/preferences/LogExportSheetModel.h"

namespace korvane {

// The sheet "Export Logs": the time range and the system-logs switch, "Cancel", "Copy to
// Clipboard" and "Export to File…". Window-modal and 200 px high; only "Cancel" closes it
// (Escape and the window's close button do not), and it stays enabled while an export runs.
// Draws its model and forwards the buttons; deletes itself when closed.
class LogExportSheet : public QDialog {
    Q_OBJECT

  public:
    static constexpr int fixedHeight = 200;

    struct Options {
        // The save dialog's options (tests drive Qt's own dialog instead of the desktop's).
        QFileDialog::Options fileDialogOptions;
    };

    LogExportSheet(LogExportSheetModel::Services services, Options options,
                   QWidget* parent = nullptr);
    // The sheet of the running application over the real logs and the system clipboard.
    explicit LogExportSheet(QWidget* parent);

    LogExportSheetModel& model() { return *model_; }
    QComboBox* rangePicker() const { return range_; }
    QCheckBox* systemLogsSwitch() const { return systemLogs_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* exportButton() const { return export_; }
    QProgressBar* spinner() const { return spinner_; }
    QGroupBox* form() const { return form_; }
    // The open alert, or null.
    QMessageBox* alert() const { return alert_; }

    // Only "Cancel" closes the sheet.
    void reject() override {}

  private:
    void showModel();
    void showSaveDialog();

    std::unique_ptr<LogExportSheetModel> model_;
    Options options_;
    QGroupBox* form_;
    QComboBox* range_;
    QCheckBox* systemLogs_;
    QPushButton* cancel_;
    QPushButton* copy_;
    QPushButton* export_;
    QProgressBar* spinner_;
    QPointer<QMessageBox> alert_;
};

}  // namespace korvane
