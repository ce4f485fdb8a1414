#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "KorvaneKit/platform/Env.h"

namespace korvane {

// The log of this process: non-debug entries are appended to "<program>.log" in the
// container's Logs/ folder (opened on first use and kept open; an oversized file is moved
// to "<program>.1.log" first), and every entry goes to standard error as well when
// KORVANE_LOG_STDERR is set.
class LogFile final : public LogSink {
  public:
    LogFile() = default;
    ~LogFile() override;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void write(LogLevel level, std::string_view line) noexcept override;

    // This program's log files, oldest first: the previous one and the current one.
    static std::vector<std::filesystem::path> files(const std::filesystem::path& folder,
                                                    const std::string& program);

  private:
    void open();

    std::mutex mutex_;
    int fd_ = -1;
    bool triedOpening_ = false;
};

}  // namespace korvane
