/*
 * Runs posted jobs on its own jthread: post appends under the mutex and wakes that thread, and
 * each job runs outside the lock.
 */
#include "KorvaneKit/support/SerialExecutor.h"

namespace korvane {

SerialExecutor::SerialExecutor()
    : thread_([this](const std::stop_token& stop) { runJobs(stop); }) {}

SerialExecutor::~SerialExecutor() {
    thread_.request_stop();
    thread_.join();
}

void SerialExecutor::post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void SerialExecutor::runJobs(const std::stop_token& stop) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, stop, [this] { return !jobs_.empty(); });
            // The wait ends on a job or on stop; after stop, queued jobs still run until the deque
            // empties.
            if (jobs_.empty()) {
                return;  // stopped with nothing left to run
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace korvane
