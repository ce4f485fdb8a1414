/*
 * Supplies the two Env implementations. LinuxEnv, reached through defaultEnv(), passes the clock,
 * waiting, container folder, log and change posts to the real system. InMemoryEnv lets tests drive
 * time and watch posts. In InMemoryEnv, sleep() alone moves the clock, and every reader of the
 * clock or the sleep record takes clockMutex_. The notifier has its own mutex and condition
 * variable, so a test can block until posts arrive.
 */
#include "KorvaneKit/platform/Env.h"

#include <algorithm>

#include "KorvaneKit/platform/LogFile.h"
#include "KorvaneKit/platform/Notify.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {
namespace {

class LinuxNotifier final : public ChangeNotifier {
  public:
    void post(std::string_view name) noexcept override { notify::post(name); }
};

class LinuxEnv final : public Env {
  public:
    MonotonicTime monotonicNow() override { return std::chrono::steady_clock::now(); }
    void sleep(Duration duration, std::stop_token stop) override {
        std::mutex mutex;
        // Nothing ever notifies this variable, and the predicate stays false, so a spurious wakeup
        // cannot end the wait early.
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // condition_variable_any waits on the steady clock and wakes when `stop` is requested.
        never.wait_for(lock, stop, duration, [] { return false; });
    }
    std::filesystem::path containerDirectory() override { return paths::containerDirectory(); }
    LogSink& logSink() override { return logFile_; }
    ChangeNotifier& notifier() override { return notifier_; }

  private:
    LogFile logFile_;
    LinuxNotifier notifier_;
};

}  // namespace

Env& Env::defaultEnv() {
    // The single instance is built on the first call and shared by every caller until the program
    // exits.
    static LinuxEnv env;
    return env;
}

InMemoryEnv::InMemoryEnv(std::filesystem::path container)
    : container_(std::move(container)), monotonic_(std::chrono::steady_clock::now()) {}

Env::MonotonicTime InMemoryEnv::monotonicNow() {
    std::lock_guard lock(clockMutex_);
    return monotonic_;
}

void InMemoryEnv::sleep(Duration duration, std::stop_token stop) {
    // A stop requested beforehand leaves the clock unmoved and records no sleep.
    if (stop.stop_requested()) {
        return;
    }
    std::lock_guard lock(clockMutex_);
    monotonic_ += duration;
    sleeps_.push_back(duration);
}

std::vector<Env::Duration> InMemoryEnv::sleeps() const {
    std::lock_guard lock(clockMutex_);
    return sleeps_;
}

Env::Duration InMemoryEnv::sleptFor() const {
    std::lock_guard lock(clockMutex_);
    Duration total{};
    for (const Duration sleep : sleeps_) {
        total += sleep;
    }
    return total;
}

std::vector<std::string> InMemoryEnv::posts() const {
    return notifier_.posts();
}

bool InMemoryEnv::waitForPosts(std::string_view name, size_t count,
                               std::chrono::milliseconds timeout) const {
    return notifier_.waitFor(name, count, timeout);
}

void InMemoryEnv::MemoryNotifier::post(std::string_view name) noexcept {
    try {
        {
            std::lock_guard lock(mutex_);
            posts_.emplace_back(name);
        }
        // Notifying after the lock is released lets a woken waiter take the mutex at once.
        posted_.notify_all();
    } catch (...) {
        // Posting never fails for its caller.
    }
}

std::vector<std::string> InMemoryEnv::MemoryNotifier::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

bool InMemoryEnv::MemoryNotifier::waitFor(std::string_view name, size_t count,
                                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, timeout, [&] {
        // Only exact matches of the name are counted, so a count of 0 returns true at once; false
        // means the timeout passed first.
        return static_cast<size_t>(std::count(posts_.begin(), posts_.end(), name)) >= count;
    });
}

}  // namespace korvane
