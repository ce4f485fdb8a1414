#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "KorvaneKit/platform/cloud/Clock.h"

namespace korvane {

// Calls a function once a time of a clock has come, on a thread of its own: the wake-up of an
// engine that held something back until then. Arming it again moves the time; it fires once
// per arming. A manual clock's time comes when the clock is moved to it.
class WakeTimer {
  public:
    using TimePoint = cloud::Clock::TimePoint;

    WakeTimer(cloud::Clock& clock, std::function<void()> fire);
    // Stops the thread; a call under way finishes first.
    ~WakeTimer();
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    void arm(TimePoint time);

  private:
    void run(const std::stop_token& stop);

    cloud::Clock& clock_;
    std::function<void()> fire_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    // Guarded by mutex_.
    std::optional<TimePoint> armed_;
    // Counts armings and moves of the clock, each of which ends a wait.
    uint64_t changes_ = 0;
    std::shared_ptr<void> clockSubscription_;
    std::jthread thread_;
};

}  // namespace korvane
