#include "Korvane/preferences/LogExportFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryFile>

#include "Korvane/preferences/LogExportError.h"

namespace korvane {

LogExportFile LogExportFile::create(const std::filesystem::path& folder) {
    QTemporaryFile file(QString::fromStdString((folder / "korvane-logs-XXXXXX.log").string()));
    // QTemporaryFile creates its file with O_EXCL and mode 0600; from here on this object
    // owns the removal.
    file.setAutoRemove(false);
    if (!file.open()) {
        throw LogExportError(cannotCreateMessage(folder));
    }
    LogExportFile created(file.fileName().toStdString(), FileDescriptor());
    // A descriptor of our own, so that the file outlives the QTemporaryFile object.
    created.writer_.reset(::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0));
    if (!created.writer_.isOpen()) {
        throw LogExportError(cannotCreateMessage(folder));
    }
    return created;
}

QString LogExportFile::cannotCreateMessage(const std::filesystem::path& folder) {
    //: The alert when a log export cannot begin; %1 is a folder's path.
    return QCoreApplication::translate("LogExport", "Cannot create a temporary file at %1.")
        .arg(QString::fromStdString(folder.string()));
}

LogExportFile::LogExportFile(LogExportFile&& other) noexcept
    : path_(std::move(other.path_)), writer_(std::move(other.writer_)) {
    other.path_.clear();
}

LogExportFile& LogExportFile::operator=(LogExportFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        writer_ = std::move(other.writer_);
        other.path_.clear();
    }
    return *this;
}

LogExportFile::~LogExportFile() {
    remove();
}

void LogExportFile::remove() noexcept {
    writer_.reset();
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

}  // namespace korvane
