#include "KorvaneKit/platform/ProcessFileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane {

using namespace std::chrono_literals;

// One per locked file while anyone of the process holds or waits for it.
struct ProcessFileLock::Entry {
    // Whose turn it is among the threads of this process.
    std::recursive_timed_mutex turn;
    // Both belong to the thread whose turn it is: its nested holds, and the descriptor that
    // holds the file's lock while there are any.
    int depth = 0;
    FileDescriptor descriptor;
};

namespace {

std::shared_ptr<ProcessFileLock::Entry> entryFor(const std::filesystem::path& file) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::weak_ptr<ProcessFileLock::Entry>> entries;
    std::lock_guard lock(mutex);
    std::erase_if(entries, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = entries[file.lexically_normal()];
    auto entry = slot.lock();
    if (!entry) {
        entry = std::make_shared<ProcessFileLock::Entry>();
        slot = entry;
    }
    return entry;
}

// Locks `descriptor`, trying again until `deadline` while another process holds it. False
// when it timed out (`timedOut` set) or flock failed otherwise.
bool lockBefore(int descriptor, std::chrono::steady_clock::time_point deadline, bool& timedOut) {
    auto pause = 1ms;
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (errno != EWOULDBLOCK || now >= deadline) {
            timedOut = errno == EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::milliseconds>(pause * 2, 50ms);
    }
    return true;
}

}  // namespace

ProcessFileLock::ProcessFileLock(const std::filesystem::path& file,
                                 std::chrono::steady_clock::time_point deadline)
    : entry_(entryFor(file)) {
    if (!entry_->turn.try_lock_until(deadline)) {
        outcome_ = Outcome::timedOut;
        entry_.reset();
        return;
    }
    if (entry_->depth == 0) {
        FileDescriptor descriptor(
            ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        bool timedOut = false;
        if (!descriptor.isOpen() || !lockBefore(descriptor.get(), deadline, timedOut)) {
            outcome_ = timedOut ? Outcome::timedOut : Outcome::unavailable;
            entry_->turn.unlock();
            entry_.reset();
            return;
        }
        entry_->descriptor = std::move(descriptor);
    }
    ++entry_->depth;
    outcome_ = Outcome::held;
}

ProcessFileLock::~ProcessFileLock() {
    if (!entry_) {
        return;
    }
    if (--entry_->depth == 0) {
        entry_->descriptor.reset();  // closing it releases the file's lock
    }
    entry_->turn.unlock();
}

}  // namespace korvane
