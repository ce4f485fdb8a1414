/*
 * Builds the "Export Logs" sheet as a view of LogExportSheetModel: the picker, the switch and the
 * buttons forward straight to the model, and each changed signal redraws the form, the buttons,
 * the spinner and any error alert through showModel. The model asks for the save dialog, which
 * opens later through a queued connection, and the chosen path or the cancellation goes back to
 * the model. The model's dismissRequested is what closes the sheet, which then deletes itself.
 */
#include "Korvane/preferences/views/LogExportSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "Korvane/shared/views/FileDialogs.h"

namespace korvane {

namespace {

// The running application's services: the system clock, a writer to the system clipboard, the
// standard export options and the application's name.
LogExportSheetModel::Services applicationServices() {
    return {.clock = Clock::system(),
            .putOnClipboard =
                [](const QString& text) {
                    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
                },
            .options = LogExportOptions::standard(),
            .applicationName = QCoreApplication::applicationName()};
}

// Where the save dialog opens: the user's documents, else the home folder.
QString saveFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation may return an empty string, and the folder it names may not exist; in
    // either case the home folder is used.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

}  // namespace

LogExportSheet::LogExportSheet(LogExportSheetModel::Services services, Options options,
                               QWidget* parent)
    : QDialog(parent),
      model_(std::make_unique<LogExportSheetModel>(std::move(services))),
      options_(options) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Export Logs"));
    // The height is fixed at fixedHeight (200); only the width, at least 420, can change.
    setFixedHeight(fixedHeight);
    setMinimumWidth(420);

    form_ = new QGroupBox(tr("Filter"), this);
    auto* fields = new QFormLayout(form_);
    range_ = new QComboBox(form_);
    for (const LogExportRange range : allLogExportRanges) {
        // Each item carries its range as int data, so the index handler and showModel map between
        // items and ranges without relying on the items' order.
        range_->addItem(title(range), static_cast<int>(range));
    }
    range_->setAccessibleName(tr("Time Range"));
    fields->addRow(tr("Time Range"), range_);
    systemLogs_ = new QCheckBox(tr("Include system logs"), form_);
    systemLogs_->setAccessibleName(tr("Include system logs"));
    fields->addRow(systemLogs_);
    // The effect is owned by form_ and read back in showModel, which dims the form to 0.6 while an
    // export runs.
    form_->setGraphicsEffect(new QGraphicsOpacityEffect(form_));

    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    copy_ = buttons->addButton(tr("Copy to Clipboard"), QDialogButtonBox::ActionRole);
    copy_->setIcon(QIcon::fromTheme("edit-copy"));
    export_ = buttons->addButton(tr("Export to File…"), QDialogButtonBox::ActionRole);
    export_->setIcon(QIcon::fromTheme("document-save-as"));
    for (QPushButton* button : {cancel_, copy_, export_}) {
        button->setAccessibleName(button->text());
        // Without auto-default, pressing Enter does not start a copy or an export.
        button->setAutoDefault(false);
    }

    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);  // Qt's indeterminate indicator
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(120);
    spinner_->setAccessibleName(tr("Exporting logs"));
    // Below the form, never over its fields; its room is kept while it is hidden, so that
    // nothing moves when an export starts.
    QSizePolicy kept = spinner_->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    spinner_->setSizePolicy(kept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(form_);
    layout->addStretch(1);
    layout->addWidget(spinner_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(buttons);

    connect(range_, &QComboBox::currentIndexChanged, model_.get(), [this](int index) {
        // The index is turned back into a range through the item's data, not used as the range
        // itself.
        model_->setRange(static_cast<LogExportRange>(range_->itemData(index).toInt()));
    });
    connect(systemLogs_, &QCheckBox::toggled, model_.get(),
            &LogExportSheetModel::setIncludeSystemLogs);
    connect(cancel_, &QPushButton::clicked, model_.get(), &LogExportSheetModel::cancel);
    connect(copy_, &QPushButton::clicked, model_.get(), &LogExportSheetModel::copyToClipboard);
    connect(export_, &QPushButton::clicked, model_.get(), &LogExportSheetModel::exportToFile);
    connect(model_.get(), &LogExportSheetModel::changed, this, &LogExportSheet::showModel);
    // The dialog opens once the model's report has returned, outside its call.
    connect(model_.get(), &LogExportSheetModel::saveRequested, this,
            &LogExportSheet::showSaveDialog, Qt::QueuedConnection);
    // The only way the sheet closes, since reject() does nothing.
    connect(model_.get(), &LogExportSheetModel::dismissRequested, this,
            [this] { done(QDialog::Rejected); });
    // Draws the model's initial state before the sheet is shown.
    showModel();
}

LogExportSheet::LogExportSheet(QWidget* parent)
    : LogExportSheet(applicationServices(), Options{}, parent) {}

void LogExportSheet::showModel() {
    const bool busy = model_->isProgress();
    // findData returns -1 for a range that has no item, which leaves the picker with no selection.
    range_->setCurrentIndex(range_->findData(static_cast<int>(model_->range())));
    systemLogs_->setChecked(model_->includeSystemLogs());
    form_->setEnabled(!busy);
    // The cast relies on the opacity effect set on form_ in the constructor.
    static_cast<QGraphicsOpacityEffect*>(form_->graphicsEffect())->setOpacity(busy ? 0.6 : 1.0);
    // Cancel is left enabled here, so an export in progress can still be cancelled.
    copy_->setEnabled(!busy);
    export_->setEnabled(!busy);
    spinner_->setVisible(busy);

    // At most one alert: while it is open, later changes of the error open none, and closing it
    // calls dismissError.
    if (!model_->error().isEmpty() && !alert_) {
        alert_ = new QMessageBox(QMessageBox::Warning, model_->error(), model_->error(),
                                 QMessageBox::Ok, this);
        // Plain text, so markup in an error message shows as written.
        alert_->setTextFormat(Qt::PlainText);
        alert_->setWindowModality(Qt::WindowModal);
        alert_->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert_, &QMessageBox::finished, model_.get(), &LogExportSheetModel::dismissError);
        alert_->open();
    }
}

void LogExportSheet::showSaveDialog() {
    // The request is queued, so by the time it arrives the model may no longer have a document;
    // then no dialog opens.
    if (!model_->hasDocument()) {
        return;
    }
    // Held by QPointer because the sheet deletes itself on close and could be destroyed while the
    // modal file dialog runs its own event loop.
    const QPointer<LogExportSheet> self(this);
    // The proposed path joins the save folder and the model's file name, so a documents folder
    // "/home/u/Documents" and a name "a.log" give "/home/u/Documents/a.log".
    const QString chosen = saveFileName(this, tr("Export Logs"),
                                        QDir(saveFolder()).filePath(model_->proposedFileName()),
                                        tr("Log files (*.log)"), options_.fileDialogOptions);
    // The sheet may have gone while the dialog was open.
    if (!self) {
        return;
    }
    // An empty name means the user dismissed the dialog without choosing a file.
    if (chosen.isEmpty()) {
        model_->saveCancelled();
    } else {
        model_->saveDocument(chosen);
    }
}

}  // namespace korvane
