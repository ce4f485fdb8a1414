#include "KorvaneKit/support/Sleeper.h"

#include <condition_variable>
#include <mutex>

namespace korvane {
namespace {

class MonotonicSleeper final : public Sleeper {
  public:
    void sleep(Duration duration, std::stop_token stop) override {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // condition_variable_any waits on the steady clock and wakes when `stop` is requested.
        never.wait_for(lock, stop, duration, [] { return false; });
    }
};

}  // namespace

Sleeper& Sleeper::monotonic() {
    static MonotonicSleeper sleeper;
    return sleeper;
}

}  // namespace korvane
