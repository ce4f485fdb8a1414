#include "Korvane/preferences/LogExportSheetModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <exception>

#include "Korvane/preferences/LogExportError.h"
#include "KorvaneQtSupport/SaveFileCommit.h"

namespace korvane {

namespace {

// The alert's text for a failure of the export's work.
QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const LogExportError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    } catch (...) {
        //: The alert when a log export failed for a reason the program cannot name.
        return QCoreApplication::translate("LogExport", "The logs could not be exported.");
    }
}

// The threads of the exports, the application's. Not Qt's shared pool: an export waits on
// other programs (the journal) for as long as they take, and Qt draws on that pool's threads
// too; with every one of them waiting (one, on a machine of one processor), the window would
// stop painting until the export ended.
QThreadPool& exportThreads() {
    static QPointer<QThreadPool> threads;
    if (!threads) {
        threads = new QThreadPool(QCoreApplication::instance());
    }
    return *threads;
}

// Runs `work` on the export threads, then `done` with its result on the GUI thread. Neither is
// tied to the model: they run to the end even when the sheet has gone.
template <typename Work, typename Done>
void runExport(Work work, Done done) {
    exportThreads().start([work = std::move(work), done = std::move(done)] {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, result] { done(result); }, Qt::QueuedConnection);
    });
}

// Copies the exported file into `fileName` through a save file, so that a failure never
// leaves half a file there. Returns the alert's text on failure.
std::optional<QString> copyInto(const std::filesystem::path& exported, const QString& fileName) {
    QFile source(QString::fromStdString(exported.string()));
    QSaveFile target(fileName);
    const auto failure = [&fileName](const QString& reason) {
        //: The alert when exported logs cannot be saved; %1 is the chosen file, %2 the reason.
        return QCoreApplication::translate("LogExport", "Cannot save the logs to %1: %2.")
            .arg(fileName, reason);
    };
    if (!source.open(QIODevice::ReadOnly)) {
        return failure(source.errorString());
    }
    if (!target.open(QIODevice::WriteOnly)) {
        return failure(target.errorString());
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            target.cancelWriting();
            return failure(source.errorString());
        }
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return failure(target.errorString());
        }
    }
    if (const auto reason = commitSaveFile(target)) {
        return failure(*reason);
    }
    return std::nullopt;
}

}  // namespace

LogExportSheetModel::LogExportSheetModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

LogExportSheetModel::~LogExportSheetModel() = default;

std::filesystem::path LogExportSheetModel::documentPath() const {
    return document_ ? document_->path() : std::filesystem::path();
}

QString LogExportSheetModel::proposedFileName() const {
    return defaultLogFileName(services_.applicationName, services_.clock.wallNow());
}

void LogExportSheetModel::setRange(LogExportRange range) {
    if (range_ != range) {
        range_ = range;
        emit changed();
    }
}

void LogExportSheetModel::setIncludeSystemLogs(bool include) {
    if (includeSystemLogs_ != include) {
        includeSystemLogs_ = include;
        emit changed();
    }
}

std::optional<Date> LogExportSheetModel::prepareExport() {
    isProgress_ = true;
    emit changed();
    return exportStart(range_, services_.clock.wallNow());
}

void LogExportSheetModel::copyToClipboard() {
    if (isProgress_) {
        return;
    }
    const auto since = prepareExport();
    struct Result {
        QString text;
        std::optional<QString> error;
    };
    runExport(
        [since, include = includeSystemLogs_, options = services_.options] {
            try {
                return Result{readExportedLogs(since, include, options), std::nullopt};
            } catch (...) {
                return Result{{}, describe(std::current_exception())};
            }
        },
        [self = QPointer(this), putOnClipboard = services_.putOnClipboard](const Result& result) {
            if (!result.error) {
                putOnClipboard(result.text);
            }
            if (self) {
                self->finish(result.error);
            }
        });
}

void LogExportSheetModel::exportToFile() {
    if (isProgress_) {
        return;
    }
    if (document_) {
        emit saveRequested();
        return;
    }
    const auto since = prepareExport();
    struct Result {
        std::shared_ptr<LogExportFile> file;
        std::optional<QString> error;
    };
    runExport(
        [since, include = includeSystemLogs_, options = services_.options] {
            try {
                return Result{std::make_shared<LogExportFile>(exportLogs(since, include, options)),
                              std::nullopt};
            } catch (...) {
                return Result{nullptr, describe(std::current_exception())};
            }
        },
        [self = QPointer(this)](const Result& result) {
            // Without the sheet, nobody is left to save the file: it goes with `result`.
            if (!self) {
                return;
            }
            if (result.error) {
                self->finish(result.error);
            } else {
                self->documentReady(result.file);
            }
        });
}

void LogExportSheetModel::documentReady(std::shared_ptr<LogExportFile> file) {
    document_ = std::move(file);
    isProgress_ = false;
    emit changed();
    emit saveRequested();
}

void LogExportSheetModel::saveDocument(const QString& fileName) {
    if (!document_) {
        return;
    }
    const auto failure = copyInto(document_->path(), fileName);
    finish(failure);
    document_.reset();
    emit changed();
}

void LogExportSheetModel::saveCancelled() {
    // The document stays, so that "Export to File…" offers the same file again.
}

void LogExportSheetModel::cancel() {
    document_.reset();
    emit changed();
    emit dismissRequested();
}

void LogExportSheetModel::dismissError() {
    if (!error_.isEmpty()) {
        error_.clear();
        emit changed();
    }
}

void LogExportSheetModel::finish(const std::optional<QString>& error) {
    isProgress_ = false;
    if (error) {
        error_ = *error;
        // A failed save forgets its document (saveDocument()); any other failure leaves a held
        // one for the next try.
        emit changed();
        return;
    }
    document_.reset();
    emit changed();
    emit dismissRequested();
}

}  // namespace korvane
