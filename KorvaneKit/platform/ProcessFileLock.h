#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

namespace korvane {

// An exclusive lock on a file between processes, held by this process for whichever of its
// threads asked. A flock belongs to the open file, not to the process: a thread that locked a
// file through one descriptor and asks again through another waits for itself forever. Here
// the process locks the file through one descriptor while its threads take turns, and a
// thread that holds the lock may ask again (a nested use shares it).
//
// No wait is endless: another process's lock, or another thread's, is waited for until the
// deadline, then given up.
class ProcessFileLock {
  public:
    enum class Outcome {
        held,
        // The file cannot be opened (created when missing, mode 0600) or locked: nothing is
        // locked.
        unavailable,
        // Another process, or another thread of this one, held it until the deadline.
        timedOut,
    };

    ProcessFileLock(const std::filesystem::path& file,
                    std::chrono::steady_clock::time_point deadline);
    // Releases the lock when this was the last of the thread's nested holds.
    ~ProcessFileLock();
    ProcessFileLock(const ProcessFileLock&) = delete;
    ProcessFileLock& operator=(const ProcessFileLock&) = delete;

    Outcome outcome() const { return outcome_; }
    bool held() const { return outcome_ == Outcome::held; }

    struct Entry;

  private:
    std::shared_ptr<Entry> entry_;
    Outcome outcome_ = Outcome::unavailable;
};

}  // namespace korvane
