#pragma once

#include <chrono>
#include <stop_token>

namespace korvane {

// Waits on the monotonic clock. An interface so that a test can stand in for the passing of
// time instead of waiting for it.
class Sleeper {
  public:
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Sleeper() = default;

    // Returns once `duration` has passed or `stop` was requested, whichever comes first.
    virtual void sleep(Duration duration, std::stop_token stop) = 0;

    // The real monotonic clock; safe to share between threads.
    static Sleeper& monotonic();
};

}  // namespace korvane
