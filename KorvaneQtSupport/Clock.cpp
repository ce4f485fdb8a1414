/*
 * Gives the real clocks and Qt single-shot timers, or a manual clock whose time only advance()
 * moves. Scheduled manual calls are kept as shared records. Each advance() steps both clocks to a
 * call's due time and then runs that call. A call whose context has been destroyed stays in the
 * list but is skipped and not counted.
 */
#include "KorvaneQtSupport/Clock.h"

#include <QTimer>
#include <algorithm>
#include <memory>

namespace korvane {

namespace {

class SystemClock final : public Clock {
  public:
    MonotonicTime monotonicNow() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
    void schedule(std::chrono::milliseconds delay, QObject* context,
                  std::function<void()> action) override {
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(action));
    }
};

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(WallTime wallStart)
    : monotonic_(std::chrono::hours(1)), wall_(wallStart) {}

void ManualClock::schedule(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> action) {
    auto pending = std::make_shared<Pending>(
        Pending{monotonic_ + delay, nextOrder_++, context, true, std::move(action), {}});
    pending->guard =
        QObject::connect(context, &QObject::destroyed, [weak = std::weak_ptr<Pending>(pending)] {
            if (auto alive = weak.lock()) {
                alive->contextAlive = false;
            }
        });
    pending_.push_back(std::move(pending));
}

void ManualClock::advance(std::chrono::milliseconds duration) {
    const MonotonicTime end = monotonic_ + duration;
    for (;;) {
        // The earliest call is found again on each pass, because a call may schedule others that
        // fall due within this advance. For example, advance(100ms) with a call due at +50 that
        // schedules one 30ms later runs that one at +80.
        auto next = std::min_element(pending_.begin(), pending_.end(), [](auto& a, auto& b) {
            return a->due != b->due ? a->due < b->due : a->order < b->order;
        });
        if (next == pending_.end() || (*next)->due > end) {
            break;
        }
        // The record is copied out before it is erased, because the call may add to pending_ while
        // it runs.
        const auto call = *next;
        pending_.erase(next);
        wall_ += std::chrono::duration_cast<WallTime::duration>(call->due - monotonic_);
        monotonic_ = call->due;
        QObject::disconnect(call->guard);
        if (call->contextAlive) {
            call->action();
        }
    }
    // After the last due call, both clocks move the rest of the way to the end.
    wall_ += std::chrono::duration_cast<WallTime::duration>(end - monotonic_);
    monotonic_ = end;
}

size_t ManualClock::pendingCount() const {
    return static_cast<size_t>(std::count_if(pending_.begin(), pending_.end(),
                                             [](auto& call) { return call->contextAlive; }));
}

}  // namespace korvane
