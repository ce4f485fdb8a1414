#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <QObject>

namespace korvane {

// The clocks and the delayed calls of the view models, so that tests run them on a manual
// clock. Every call happens on the GUI thread.
class Clock {
  public:
    using MonotonicTime = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual MonotonicTime monotonicNow() const = 0;
    virtual WallTime wallNow() const = 0;
    // Calls `action` once after `delay`, unless `context` is destroyed first.
    virtual void schedule(std::chrono::milliseconds delay, QObject* context,
                          std::function<void()> action) = 0;

    // The real clocks, with Qt's single-shot timers.
    static Clock& system();
};

// A clock that only advance() moves; scheduled calls run from advance(), in the order of
// their due times (then of scheduling).
class ManualClock final : public Clock {
  public:
    explicit ManualClock(WallTime wallStart = WallTime(std::chrono::seconds(1'700'000'000)));

    MonotonicTime monotonicNow() const override { return monotonic_; }
    WallTime wallNow() const override { return wall_; }
    void schedule(std::chrono::milliseconds delay, QObject* context,
                  std::function<void()> action) override;

    // Moves both clocks forward, running each call that falls due on the way at its time.
    void advance(std::chrono::milliseconds duration);
    // Moves only the wall clock, as a suspend or a change of the system time does; runs
    // nothing.
    void shiftWallClock(std::chrono::milliseconds offset) { wall_ += offset; }
    // The calls not yet run.
    size_t pendingCount() const;

  private:
    struct Pending {
        MonotonicTime due;
        uint64_t order;
        QObject* context;
        bool contextAlive;
        std::function<void()> action;
        QMetaObject::Connection guard;
    };

    MonotonicTime monotonic_;
    WallTime wall_;
    uint64_t nextOrder_ = 0;
    std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace korvane
