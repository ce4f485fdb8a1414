/*
 * Builds a log export in a temporary file. A folder is first made private to this user, then a
 * file is created in it and filled by the writeLogs callback. When HelperLogs::fetch answers, a
 * header line and the agent's lines follow. readExportedLogs() reads such a file back as text and
 * lets it go, while defaultLogFileName() builds the name the save dialog offers.
 */
#include "Korvane/preferences/LogExport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>

#include "Korvane/preferences/LogExportError.h"
#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/support/Utf8.h"
#include "KorvaneKit/sync/HelperLogs.h"
#include "KorvaneKit/sync/LogWriter.h"

namespace korvane {

namespace {

// Makes `folder` a folder of this user that no one else can enter, or throws LogExportError.
void makePrivate(const std::filesystem::path& folder) {
    try {
        paths::createPrivateDirectories(folder);
    } catch (const FileSystemError&) {
        throw LogExportError(LogExportFile::cannotCreateMessage(folder));
    }
    // lstat() does not follow links, so a symlink fails S_ISDIR. Only the permission bits are
    // compared, and chmod runs only when they differ (0755 becomes 0700); a failed chmod throws.
    struct stat info {};
    // A link or another user's folder at that name is refused rather than used.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() ||
        ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)) {
        throw LogExportError(LogExportFile::cannotCreateMessage(folder));
    }
}

}  // namespace

LogExportOptions LogExportOptions::standard() {
    return {.folder = defaultLogExportFolder,
            .helperTimeout = std::chrono::seconds(30),
            .writeLogs = [](int descriptor, std::optional<Date> since, bool includeSystemLogs) {
                LogWriter::write(descriptor, since, includeSystemLogs);
            }};
}

std::filesystem::path defaultLogExportFolder() {
    // Only an absolute XDG_RUNTIME_DIR is used; an unset or relative value falls back to the
    // container.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        return std::filesystem::path(runtime) / "korvane";
    }
    return paths::containerDirectory() / "tmp";
}

LogExportFile exportLogs(std::optional<Date> since, bool includeSystemLogs,
                         const LogExportOptions& options) {
    const std::filesystem::path folder = options.folder();
    makePrivate(folder);
    // From here on, a throw from writeLogs or writeFully unwinds through the file's destructor,
    // which unlinks it.
    LogExportFile file = LogExportFile::create(folder);
    options.writeLogs(file.descriptor(), since, includeSystemLogs);
    // When there is no answer within helperTimeout, fetch gives nothing and the file holds only
    // this program's lines.
    if (const auto agentLines =
            HelperLogs::fetch(since, includeSystemLogs, options.helperTimeout)) {
        writeFully(file.descriptor(),
                   "\n=== " + HelperLogs::helperBundleIdentifier() + " ===\n" + *agentLines,
                   "the exported logs");
    }
    // After this, descriptor() is -1 and only the path is left for reading or copying.
    file.finishWriting();
    return file;
}

QString readExportedLogs(std::optional<Date> since, bool includeSystemLogs,
                         const LogExportOptions& options) {
    std::optional<std::string> content;
    {
        // The file lives only within this block, so it is removed before the content is checked or
        // any error is thrown. A read failure leaves `content` empty and is reported below.
        const LogExportFile file = exportLogs(since, includeSystemLogs, options);
        try {
            content = readRegularFile(file.path());
        } catch (const FileSystemError&) {
        }
    }
    if (!content || !isValidUtf8(*content)) {
        //: The alert when the logs were exported but could not be read back for the clipboard.
        throw LogExportError(
            QCoreApplication::translate("LogExport", "Cannot read the exported logs."));
    }
    return QString::fromStdString(*content);
}

QString defaultLogFileName(const QString& applicationName, Clock::WallTime now) {
    // The seconds are truncated: a time 90.7 s after the epoch with the name "App" gives
    // "App-90.log".
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return applicationName + "-" + QString::number(static_cast<qint64>(seconds)) + ".log";
}

}  // namespace korvane
