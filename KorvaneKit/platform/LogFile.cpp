#include "KorvaneKit/platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/WriteAll.h"

namespace korvane {
namespace {

// A log file grows to this size, then the previous one is replaced by it.
constexpr off_t maximumLogFileSize = 2 * 1024 * 1024;

}  // namespace

LogFile::~LogFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::vector<std::filesystem::path> LogFile::files(const std::filesystem::path& folder,
                                                  const std::string& program) {
    return {folder / (program + ".1.log"), folder / (program + ".log")};
}

void LogFile::write(LogLevel level, std::string_view line) noexcept {
    try {
        const std::string entry = std::string(line) + "\n";
        if (std::getenv("KORVANE_LOG_STDERR") != nullptr) {
            static_cast<void>(writeAll(STDERR_FILENO, entry));
        }
        if (level == LogLevel::debug) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (fd_ < 0 && !triedOpening_) {
            open();
        }
        if (fd_ >= 0) {
            static_cast<void>(writeAll(fd_, entry));
        }
    } catch (...) {
        // Logging must never take its caller down.
    }
}

void LogFile::open() {
    triedOpening_ = true;
    try {
        const auto paths = files(paths::logsDirectory(), Logger::programName());
        struct stat info {};
        if (::stat(paths[1].c_str(), &info) == 0 && info.st_size > maximumLogFileSize) {
            ::rename(paths[1].c_str(), paths[0].c_str());
        }
        fd_ = ::open(paths[1].c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    } catch (...) {
        fd_ = -1;
    }
}

}  // namespace korvane
