#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "Korvane/preferences/LogExport.h"
#include "Korvane/preferences/LogExportFile.h"
#include "Korvane/preferences/LogExportRange.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The state behind the log-export sheet: the time range and the system-logs switch, the
// running export, the alert's text and the exported file waiting for the save dialog.
//
// An export runs on a worker thread and reports back on the GUI thread. It is not tied to the
// model: a copy that finishes after the sheet went still reaches the clipboard, and a file
// export that finishes after it is removed. The temporary file is removed on every path:
// after a copy, a save or a failed save, when a new export replaces it, and when the model
// goes while holding it.
class LogExportSheetModel : public QObject {
    Q_OBJECT

  public:
    struct Services {
        Clock& clock = Clock::system();
        // Puts text on the clipboard; kept by a running export, so it must outlive the model.
        std::function<void(const QString&)> putOnClipboard;
        LogExportOptions options = LogExportOptions::standard();
        // The first part of the proposed file name (the application's name).
        QString applicationName;
    };

    explicit LogExportSheetModel(Services services, QObject* parent = nullptr);
    ~LogExportSheetModel() override;

    LogExportRange range() const { return range_; }
    bool includeSystemLogs() const { return includeSystemLogs_; }
    // An export runs: the form and both export buttons are disabled.
    bool isProgress() const { return isProgress_; }
    // The alert's text; empty for none.
    const QString& error() const { return error_; }
    // Whether an exported file waits for the save dialog.
    bool hasDocument() const { return document_ != nullptr; }
    // The held document's temporary file; empty when none is held.
    std::filesystem::path documentPath() const;
    // The name the save dialog proposes, computed now.
    QString proposedFileName() const;

    void setRange(LogExportRange range);
    void setIncludeSystemLogs(bool include);

    // "Copy to Clipboard": exports, puts the text on the clipboard and closes the sheet.
    void copyToClipboard();
    // "Export to File…": exports and asks for the save dialog; with a document already held,
    // only asks for the dialog again.
    void exportToFile();
    // The save dialog's answers: the chosen file, or none when it was cancelled (the document
    // stays for the next "Export to File…").
    void saveDocument(const QString& fileName);
    void saveCancelled();
    // "Cancel": forgets a held document and closes the sheet.
    void cancel();
    // The alert was acknowledged.
    void dismissError();

  signals:
    void changed();
    // Show the save dialog for the held document.
    void saveRequested();
    // Close the sheet.
    void dismissRequested();

  private:
    std::optional<Date> prepareExport();
    void finish(const std::optional<QString>& error);
    void documentReady(std::shared_ptr<LogExportFile> file);

    Services services_;
    LogExportRange range_ = LogExportRange::lastTenMinutes;
    bool includeSystemLogs_ = false;
    bool isProgress_ = false;
    QString error_;
    std::shared_ptr<LogExportFile> document_;
};

}  // namespace korvane
