#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane {

// The log of this process: non-debug entries are appended to "<program>.log" in the
// container's Logs/ folder (opened on first use and kept open), and every entry goes to
// standard error as well when KORVANE_LOG_STDERR is set.
//
// A file that an entry would take past the size cap becomes the previous file,
// "<program>.1.log" (replacing an older one), and writing goes on in a fresh "<program>.log".
// Several processes of one program may append to the same file: exactly one of them moves a
// full file away, and the others follow to the fresh file once they notice, at the latest
// when their own count reaches the cap or `recheckInterval` after they last looked.
class LogFile final : public LogSink {
  public:
    static constexpr off_t defaultSizeCap = 2 * 1024 * 1024;

    explicit LogFile(off_t sizeCap = defaultSizeCap,
                     std::chrono::steady_clock::duration recheckInterval = std::chrono::seconds(1));
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void write(LogLevel level, std::string_view line) noexcept override;
    void reopen() noexcept override;

    // This program's log files, oldest first: the previous one and the current one.
    static std::vector<std::filesystem::path> files(const std::filesystem::path& folder,
                                                    const std::string& program);

  private:
    void openCurrentFile();
    bool replacedAtItsPath() const;
    void check(off_t incoming);
    void rotate(off_t incoming);

    const off_t sizeCap_;
    const std::chrono::steady_clock::duration recheckInterval_;

    // Opened at the first entry and again at the first after reopen(); a file that cannot be
    // opened is not tried again until then.
    enum class State { toOpen, open, unavailable };

    std::mutex mutex_;
    State state_ = State::toOpen;
    // Still the old file after reopen(), until the next entry opens the new one.
    FileDescriptor file_;
    std::filesystem::path previousPath_;
    std::filesystem::path currentPath_;
    // The size of the open file when last looked at, plus what this process wrote since;
    // other processes' entries since then are not in it.
    off_t size_ = 0;
    std::chrono::steady_clock::time_point nextCheck_;
    // The last look left the file past the cap (it could not be moved away): the next look
    // waits for the interval instead of coming with every entry.
    bool stuckPastCap_ = false;
};

}  // namespace korvane
