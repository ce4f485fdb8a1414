#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace korvane::testing {

// A stop token that is requested once `limit` has passed, unless the object is destroyed
// first. Bounds a wait in a test that would otherwise hang on a fault.
class StopAfter {
  public:
    explicit StopAfter(std::chrono::milliseconds limit)
        : timer_([this, limit](std::stop_token cancelled) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              if (!wake.wait_for(lock, cancelled, limit, [] { return false; })) {
                  if (!cancelled.stop_requested()) {
                      source_.request_stop();
                  }
              }
          }) {}

    std::stop_token token() const { return source_.get_token(); }

  private:
    std::stop_source source_;
    std::jthread timer_;
};

}  // namespace korvane::testing
