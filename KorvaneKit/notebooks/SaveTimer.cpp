/*
 * A worker thread waits for the deadline that schedule and cancel set under the mutex; when that
 * deadline passes unchanged, the callback is taken out and run with the lock released.
 */
#include "KorvaneKit/notebooks/SaveTimer.h"

namespace korvane {

// thread_ is declared last, so it starts only after the members that run uses exist.
ThreadSaveTimer::ThreadSaveTimer() : thread_([this](const std::stop_token& stop) { run(stop); }) {}

ThreadSaveTimer::~ThreadSaveTimer() {
    thread_.request_stop();
    thread_.join();
}

void ThreadSaveTimer::schedule(std::chrono::milliseconds delay, std::function<void()> fire) {
    {
        const std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + delay;
        fire_ = std::move(fire);
    }
    changed_.notify_all();
}

void ThreadSaveTimer::cancel() {
    {
        const std::lock_guard lock(mutex_);
        deadline_.reset();
        fire_ = nullptr;
    }
    changed_.notify_all();
}

void ThreadSaveTimer::run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!deadline_) {
            changed_.wait(lock, stop, [this] { return deadline_.has_value(); });
            continue;
        }
        const auto deadline = *deadline_;
        // True only when the deadline was cleared or replaced; false on timeout or on a stop
        // request, which the check below tells apart.
        if (changed_.wait_until(lock, stop, deadline, [this, deadline] {
                return !deadline_ || *deadline_ != deadline;
            })) {
            continue;  // rescheduled or cancelled
        }
        if (stop.stop_requested()) {
            return;
        }
        // Taken and cleared before unlocking, so fire may itself call schedule or cancel without
        // deadlock.
        auto fire = std::move(fire_);
        deadline_.reset();
        fire_ = nullptr;
        lock.unlock();
        if (fire) {
            fire();
        }
        lock.lock();
    }
}

}  // namespace korvane
