/*
 * Runs a thread that waits until the armed time of the clock has come, then calls the function
 * once. Each arming and each move of the clock bumps a shared change counter under the mutex and
 * wakes the thread, so it checks the time again. The destructor stops and joins the thread before
 * dropping the clock subscription, so no move of the clock touches the timer after that.
 */
#include "KorvaneKit/sync/engine/WakeTimer.h"

namespace korvane {

WakeTimer::WakeTimer(cloud::Clock& clock, std::function<void()> fire)
    : clock_(clock), fire_(std::move(fire)) {
    clockSubscription_ = clock_.onAdvance([this] {
        std::lock_guard lock(mutex_);
        ++changes_;
        changed_.notify_all();
    });
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

WakeTimer::~WakeTimer() {
    thread_.request_stop();
    thread_.join();
    clockSubscription_.reset();
}

void WakeTimer::arm(TimePoint time) {
    std::lock_guard lock(mutex_);
    armed_ = time;
    ++changes_;
    changed_.notify_all();
}

void WakeTimer::run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (armed_ && *armed_ <= clock_.now()) {
            armed_.reset();
            // The function runs without the lock held, so it can arm the timer again without
            // deadlocking.
            lock.unlock();
            fire_();
            lock.lock();
            continue;
        }
        // With no real deadline, only an arming, a move of the clock or a stop ends the wait.
        const auto deadline = armed_ ? clock_.realDeadline(*armed_) : std::nullopt;
        // The wait ends only when the counter moves past this value.
        const uint64_t seen = changes_;
        const auto changed = [&] { return changes_ != seen; };
        if (deadline) {
            changed_.wait_until(lock, stop, *deadline, changed);
        } else {
            changed_.wait(lock, stop, changed);
        }
    }
}

}  // namespace korvane
