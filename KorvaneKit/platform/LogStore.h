#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

// The log files could not be opened or read.
class LogStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One message as the logger wrote it. Private values are already "<private>" in `message`.
struct LogEntry {
    std::chrono::system_clock::time_point date;  // millisecond resolution
    LogLevel level = LogLevel::info;
    std::string subsystem;
    std::string category;
    std::string message;  // may span several lines
};

// Reads back what Logger wrote: the log files of one program, oldest first.
class LogStore {
  public:
    // The store of the running program: Logger::logFiles().
    static LogStore currentProgram();

    // A store made of `files`, read in the given order. Missing files hold no entries.
    explicit LogStore(std::vector<std::filesystem::path> files);

    // Calls `visit` for every entry dated at or after `since` (all when absent) whose subsystem
    // begins with `subsystemPrefix` (every subsystem when absent), in the files' order, one
    // entry at a time without holding the store in memory. Lines that are not entries (a line
    // cut short by a crash) are skipped. Files are opened without following symbolic links.
    // Throws LogStoreError when a file or its folder exists but cannot be opened or read;
    // entries visited before a failure stay visited. Exceptions of `visit` pass through.
    void forEachEntry(std::optional<std::chrono::system_clock::time_point> since,
                      const std::optional<std::string>& subsystemPrefix,
                      const std::function<void(const LogEntry&)>& visit) const;

  private:
    std::vector<std::filesystem::path> files_;
};

}  // namespace korvane
