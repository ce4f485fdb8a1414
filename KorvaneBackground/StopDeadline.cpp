#include "KorvaneBackground/StopDeadline.h"

#include <cstdlib>

#include "KorvaneBackground/ActivityScheduler.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane::background {

StopDeadline::StopDeadline(std::chrono::steady_clock::duration limit,
                           std::function<std::string()> waitingFor) {
    watch_ = std::thread([this, limit, waitingFor = std::move(waitingFor)] {
        {
            std::unique_lock lock(mutex_);
            if (ended_.wait_for(lock, limit, [this] { return stopped_; })) {
                return;
            }
        }
        Logger::application().fault(
            "the stop did not end within {} ms: gave up waiting for {}",
            std::chrono::duration_cast<std::chrono::milliseconds>(limit).count(),
            Public(waitingFor()));
        // Nothing else of the process runs on: the threads that hold up the stop may still use
        // what its destructors would free.
        std::_Exit(1);
    });
}

StopDeadline::~StopDeadline() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    ended_.notify_all();
    watch_.join();
}

std::chrono::steady_clock::duration stopLimit() {
    return secondsSetting("KORVANE_AGENT_STOP_SECONDS", std::chrono::seconds(30));
}

}  // namespace korvane::background
