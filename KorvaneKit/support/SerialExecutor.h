#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace korvane {

// One thread that runs jobs one at a time, in the order they were submitted: the executor of
// an object whose operations must never overlap. A call made from the executor's own thread
// runs at once, inline, so that one operation may call another. The destructor runs the jobs
// still queued, then joins the thread.
class SerialExecutor {
  public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues `job` and returns at once. A job must not throw. Thread-safe.
    void post(std::function<void()> job);

    // Runs `job` on the executor and returns its result (or throws what it threw) once it has
    // run; inline when called from the executor's thread. Thread-safe.
    template <typename Job>
    std::invoke_result_t<Job&> run(Job&& job) {
        using Result = std::invoke_result_t<Job&>;
        if (isCurrent()) {
            return job();
        }
        std::packaged_task<Result()> task(std::ref(job));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

    // Whether the calling thread is the executor's own.
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  private:
    void runJobs(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<std::function<void()>> jobs_;
    std::jthread thread_;
};

}  // namespace korvane
