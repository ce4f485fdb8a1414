/*
 * Provides the wall clock used outside tests and a clock that moves only when told. SystemClock
 * turns a deadline into a steady-clock time by the time that remains, and has no listeners.
 * ManualClock keeps its time under mutex_. After advance() or set(), it calls every registered
 * listener under callMutex_ but outside mutex_, and a listener is removed when its handle is
 * destroyed.
 */
#include "KorvaneKit/platform/cloud/Clock.h"

#include <vector>

namespace korvane::cloud {
namespace {

class SystemClock final : public Clock {
  public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    std::optional<std::chrono::steady_clock::time_point> realDeadline(
        TimePoint deadline) const override {
        // Example: a deadline 5 s after now() gives steady now plus 5 s, which later wall-clock
        // jumps do not move. A past deadline gives a steady time already passed.
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline - now());
    }
    std::shared_ptr<void> onAdvance(Listener) override { return nullptr; }
};

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(TimePoint start)
    : now_(start), listeners_(std::make_shared<std::map<int, Listener>>()) {}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::shared_ptr<void> ManualClock::onAdvance(Listener listener) {
    std::lock_guard lock(mutex_);
    const int id = nextListener_++;
    (*listeners_)[id] = std::move(listener);
    // The handle removes the listener; it holds the map weakly so that it may outlive the clock.
    std::weak_ptr<std::map<int, Listener>> weak = listeners_;
    // Takes callMutex_ before mutex_, the same order as notify(). A removal waits for a running
    // notify() to finish.
    auto remove = [this, weak, id](void*) {
        if (auto map = weak.lock()) {
            std::lock_guard calling(callMutex_);
            std::lock_guard lock(mutex_);
            map->erase(id);
        }
    };
    // A null pointer with a deleter: shared_ptr still runs `remove` when the last copy of the
    // handle goes.
    return std::shared_ptr<void>(static_cast<void*>(nullptr), remove);
}

void ManualClock::advance(std::chrono::system_clock::duration duration) {
    {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }
    notify();
}

void ManualClock::set(TimePoint time) {
    {
        std::lock_guard lock(mutex_);
        now_ = time;
    }
    notify();
}

void ManualClock::notify() {
    std::lock_guard calling(callMutex_);
    // Listeners are copied under mutex_ and called without it, so a listener may call now()
    // without deadlock.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, listener] : *listeners_) {
            listeners.push_back(listener);
        }
    }
    for (const auto& listener : listeners) {
        listener();
    }
}

}  // namespace korvane::cloud
