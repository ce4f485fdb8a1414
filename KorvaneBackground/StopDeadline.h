#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace korvane::background {

// Bounds the agent's stop: told to stop, the agent ends within its limit whatever its engines
// are waiting on. When the stop is still under way once the limit has passed, the deadline
// logs (fault) what the stop was waiting for and ends the process with status 1, at once:
// what the agent keeps is committed in SQLite transactions, which an end at any moment leaves
// whole, and the system releases its locks.
class StopDeadline {
  public:
    // Starts counting. `waitingFor` says what the stop waits for now; it is called from the
    // deadline's own thread.
    StopDeadline(std::chrono::steady_clock::duration limit,
                 std::function<std::string()> waitingFor);
    // The stop ended in time.
    ~StopDeadline();
    StopDeadline(const StopDeadline&) = delete;
    StopDeadline& operator=(const StopDeadline&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool stopped_ = false;
    std::thread watch_;
};

// The stop's limit: KORVANE_AGENT_STOP_SECONDS when set (tests), else 30 s.
std::chrono::steady_clock::duration stopLimit();

}  // namespace korvane::background
