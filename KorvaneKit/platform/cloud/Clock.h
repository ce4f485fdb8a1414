#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace korvane::cloud {

// The time the cloud layer works with: record dates, back-off, retry-after and its timers.
// Tests use ManualClock, which moves only when told and wakes whoever waits on it.
class Clock {
  public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Listener = std::function<void()>;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // The real (steady) time at which `deadline` of this clock is reached, or none for a clock
    // that only moves when told: its waiters then wait for a listener call instead.
    virtual std::optional<std::chrono::steady_clock::time_point> realDeadline(
        TimePoint deadline) const = 0;
    // Calls `listener` (from the thread that moved the clock) whenever the clock jumps, until
    // the returned handle goes. The system clock never calls it.
    virtual std::shared_ptr<void> onAdvance(Listener listener) = 0;

    // The system's wall clock.
    static Clock& system();
};

// A clock that stands still until advance() or set(); thread-safe.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(TimePoint start = TimePoint(std::chrono::seconds(1'800'000'000)));

    TimePoint now() const override;
    std::optional<std::chrono::steady_clock::time_point> realDeadline(TimePoint) const override {
        return std::nullopt;
    }
    std::shared_ptr<void> onAdvance(Listener listener) override;

    void advance(std::chrono::system_clock::duration duration);
    void set(TimePoint time);

  private:
    void notify();

    mutable std::mutex mutex_;
    // Held while listeners run and while one is removed, so that a removed listener is never
    // called afterwards. Never taken with `mutex_` held.
    std::mutex callMutex_;
    TimePoint now_;
    std::shared_ptr<std::map<int, Listener>> listeners_;
    int nextListener_ = 0;
};

}  // namespace korvane::cloud
