#include "KorvaneKit/platform/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/WriteAll.h"

namespace korvane {

LogFile::LogFile(off_t sizeCap, std::chrono::steady_clock::duration recheckInterval)
    : sizeCap_(sizeCap), recheckInterval_(recheckInterval) {}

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
        if (state_ == State::toOpen) {
            state_ = State::unavailable;
            openCurrentFile();
        }
        if (state_ != State::open) {
            return;
        }
        const auto length = static_cast<off_t>(entry.size());
        if (std::chrono::steady_clock::now() >= nextCheck_ ||
            (!stuckPastCap_ && size_ + length > sizeCap_)) {
            check(length);
        }
        if (state_ == State::open) {
            static_cast<void>(writeAll(file_.get(), entry));
            size_ += length;
        }
    } catch (...) {
        // Logging must never take its caller down.
    }
}

void LogFile::reopen() noexcept {
    std::lock_guard lock(mutex_);
    state_ = State::toOpen;
    previousPath_.clear();
    currentPath_.clear();
}

void LogFile::openCurrentFile() {
    nextCheck_ = std::chrono::steady_clock::now() + recheckInterval_;
    if (currentPath_.empty()) {
        const auto paths = files(paths::logsDirectory(), Logger::programName());
        previousPath_ = paths[0];
        currentPath_ = paths[1];
    } else {
        paths::createPrivateDirectories(currentPath_.parent_path());
    }
    FileDescriptor fresh(
        ::open(currentPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!fresh.isOpen()) {
        file_.reset();
        state_ = State::unavailable;
        return;
    }
    // Once open, the log keeps its descriptor number for the life of the process: a new file
    // takes the old one's place, so that the process's set of open files stays as it was.
    if (!file_.isOpen() || ::dup3(fresh.get(), file_.get(), O_CLOEXEC) < 0) {
        file_ = std::move(fresh);
    }
    struct stat info {};
    size_ = ::fstat(file_.get(), &info) == 0 ? info.st_size : 0;
    stuckPastCap_ = false;
    state_ = State::open;
}

// Whether the open file is no longer the one at its path: another process moved it away (or
// someone removed it).
bool LogFile::replacedAtItsPath() const {
    struct stat open {};
    struct stat atPath {};
    if (::fstat(file_.get(), &open) != 0) {
        return false;
    }
    if (::stat(currentPath_.c_str(), &atPath) != 0) {
        return true;
    }
    return atPath.st_dev != open.st_dev || atPath.st_ino != open.st_ino;
}

// Catches up with what other processes did to the file since the last look, then makes room
// for `incoming` bytes.
void LogFile::check(off_t incoming) {
    if (replacedAtItsPath()) {
        openCurrentFile();
    } else {
        struct stat info {};
        if (::fstat(file_.get(), &info) == 0) {
            size_ = info.st_size;
        }
        nextCheck_ = std::chrono::steady_clock::now() + recheckInterval_;
    }
    // A single entry larger than the cap still goes into an empty file.
    if (state_ == State::open && size_ > 0 && size_ + incoming > sizeCap_) {
        rotate(incoming);
    }
    stuckPastCap_ = state_ == State::open && size_ > 0 && size_ + incoming > sizeCap_;
}

void LogFile::rotate(off_t incoming) {
    // Only one process moves a full file away. The others wait here for its lock, then find
    // that the file is no longer at its path and follow to the fresh one: moving that fresh
    // file over the previous one would throw a full file of entries away.
    while (::flock(file_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat info {};
    if (!replacedAtItsPath() && ::fstat(file_.get(), &info) == 0 &&
        info.st_size + incoming > sizeCap_) {
        ::rename(currentPath_.c_str(), previousPath_.c_str());
    }
    // Replacing or closing the old file releases its lock.
    openCurrentFile();
}

}  // namespace korvane
