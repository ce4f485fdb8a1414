#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace korvane {

// A one-shot timer that a notebook store restarts after every change, to save once the user
// paused. `fire` must reach the store's thread; the timer's owner makes sure of that.
class SaveTimer {
  public:
    virtual ~SaveTimer() = default;
    // Replaces any pending firing by one after `delay`.
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

// A SaveTimer on a thread of its own: `fire` runs on that thread, so the callback given
// should post its work to the thread that needs it.
class ThreadSaveTimer final : public SaveTimer {
  public:
    ThreadSaveTimer();
    ~ThreadSaveTimer() override;

    void schedule(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel() override;

  private:
    void run(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::function<void()> fire_;
    std::jthread thread_;
};

}  // namespace korvane
