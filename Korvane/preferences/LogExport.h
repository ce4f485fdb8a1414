#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "Korvane/preferences/LogExportFile.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/support/Date.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The work of a log export, run off the GUI thread: the application's own log lines followed,
// when the background agent answers, by a separator line and the agent's lines.
struct LogExportOptions {
    // The private folder of the temporary files (made 0700 on each export).
    std::function<std::filesystem::path()> folder;
    // How long the agent may take to answer.
    Env::Duration helperTimeout = std::chrono::seconds(30);
    // Writes this program's log lines to a descriptor (LogWriter::write's contract).
    std::function<void(int descriptor, std::optional<Date> since, bool includeSystemLogs)>
        writeLogs;

    // The real folder, LogWriter and a 30 s wait for the agent.
    static LogExportOptions standard();
};

// The private folder of the export's temporary files: $XDG_RUNTIME_DIR/korvane, else "tmp"
// in the container. Never the shared /tmp, where another user could plant a name first.
std::filesystem::path defaultLogExportFolder();

// Writes the export of the logs since `since` into a new temporary file and returns it:
// this program's lines, then, when the agent answers within the time-out, a line feed,
// "=== <agent's bundle identifier> ===", a line feed and the agent's lines. Throws
// LogExportError when the folder or the file cannot be made, and the writer's errors
// (std::exception) as they come; the file is removed on every failure.
LogExportFile exportLogs(std::optional<Date> since, bool includeSystemLogs,
                         const LogExportOptions& options);

// The text of an export (as exportLogs()), its file already removed. Throws as exportLogs(),
// and LogExportError "Cannot read the exported logs." when the file cannot be read back or is
// not UTF-8.
QString readExportedLogs(std::optional<Date> since, bool includeSystemLogs,
                         const LogExportOptions& options);

// The name that the save dialog proposes: "<application name>-<whole seconds since 1970>.log".
QString defaultLogFileName(const QString& applicationName, Clock::WallTime now);

}  // namespace korvane
