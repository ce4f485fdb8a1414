#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/platform/LogLevel.h"

namespace korvane {

// Where finished log lines go. Implementations never throw and may be called from any thread.
class LogSink {
  public:
    virtual ~LogSink() = default;
    // One entry, already formatted as one line (private values hidden), without its newline.
    virtual void write(LogLevel level, std::string_view line) noexcept = 0;
    // Lets go of any file kept open, so that the next entry goes where the environment then
    // says (another container, another program name).
    virtual void reopen() noexcept {}
};

// Tells the other processes of this user that something changed. Never throws, never waits
// for a receiver; may be called from any thread.
class ChangeNotifier {
  public:
    virtual ~ChangeNotifier() = default;
    virtual void post(std::string_view name) noexcept = 0;
};

// Everything the library asks of the operating system besides files it opens by path: the
// clocks, waiting, the container folder, the log and the change signals between processes.
// Code takes an Env& so that a test can run it on InMemoryEnv, where waiting only moves a
// clock forward and posts are kept for the test to look at.
class Env {
  public:
    using MonotonicTime = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Env() = default;

    // Monotonic time, for deadlines and waits.
    virtual MonotonicTime monotonicNow() = 0;
    // Returns once `duration` has passed or `stop` was requested, whichever comes first.
    virtual void sleep(Duration duration, std::stop_token stop = {}) = 0;
    // The shared container folder of every program of this user; creates nothing.
    virtual std::filesystem::path containerDirectory() = 0;
    virtual LogSink& logSink() = 0;
    virtual ChangeNotifier& notifier() = 0;

    // The real system: clocks, inotify-backed notifications, log files in the container.
    static Env& defaultEnv();
};

// An Env for tests: a monotonic clock that only sleep() moves, a given container folder, posted
// names kept in memory, log lines dropped. Thread-safe.
class InMemoryEnv final : public Env {
  public:
    explicit InMemoryEnv(std::filesystem::path container = {});

    MonotonicTime monotonicNow() override;
    // Moves the clock forward by `duration` at once (a requested stop still returns early).
    void sleep(Duration duration, std::stop_token stop = {}) override;
    std::filesystem::path containerDirectory() override { return container_; }
    LogSink& logSink() override { return logSink_; }
    ChangeNotifier& notifier() override { return notifier_; }

    // Every wait that sleep() was asked for, in order, and their total.
    std::vector<Duration> sleeps() const;
    Duration sleptFor() const;
    std::vector<std::string> posts() const;
    // Waits (in real time, up to `timeout`) until `name` has been posted `count` times in all.
    bool waitForPosts(std::string_view name, size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  private:
    class DroppingLogSink final : public LogSink {
      public:
        void write(LogLevel, std::string_view) noexcept override {}
    };
    class MemoryNotifier final : public ChangeNotifier {
      public:
        void post(std::string_view name) noexcept override;
        std::vector<std::string> posts() const;
        bool waitFor(std::string_view name, size_t count, std::chrono::milliseconds timeout) const;

      private:
        mutable std::mutex mutex_;
        mutable std::condition_variable posted_;
        std::vector<std::string> posts_;
    };

    std::filesystem::path container_;
    mutable std::mutex clockMutex_;
    MonotonicTime monotonic_;
    std::vector<Duration> sleeps_;
    DroppingLogSink logSink_;
    MemoryNotifier notifier_;
};

}  // namespace korvane
