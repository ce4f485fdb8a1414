/*
 * Runs a block on a jthread with a fixed pause after each run, and reads that pause from the
 * environment. schedule() starts the thread, and run() waits and calls the block in a loop.
 * invalidate(), which the destructor also calls, stops and joins the thread, so it never outlives
 * the object it captures.
 */
#include "KorvaneBackground/ActivityScheduler.h"

#include <sys/prctl.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "KorvaneKit/platform/Logger.h"

namespace korvane::background {

RepeatingActivity::RepeatingActivity(Duration interval, Duration tolerance)
    : interval_(interval), tolerance_(tolerance) {}

RepeatingActivity::~RepeatingActivity() {
    invalidate();
}

void RepeatingActivity::schedule(Block block) {
    thread_ = std::jthread(
        [this, block = std::move(block)](const std::stop_token& stop) { run(stop, block); });
}

void RepeatingActivity::invalidate() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void RepeatingActivity::run(const std::stop_token& stop, const Block& block) const {
    // The timer slack of this thread is the tolerance: the kernel may then serve the wait
    // together with other wake-ups.
    const auto slack = std::chrono::duration_cast<std::chrono::nanoseconds>(tolerance_).count();
    ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack > 0 ? slack : 1), 0, 0, 0);
    std::mutex mutex;
    // Local to the thread: they serve only for a wait that a stop request cuts short.
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex);
            // Only a stop ends the wait early; nothing else notifies.
            wake.wait_for(lock, stop, interval_, [] { return false; });
        }
        if (stop.stop_requested()) {
            return;
        }
        // The next wait starts only after the block returns, so two runs never overlap and the gap
        // between them is at least the interval.
        block();
    }
}

std::chrono::steady_clock::duration activityInterval() {
    return secondsSetting("KORVANE_AGENT_ACTIVITY_SECONDS", std::chrono::seconds(30));
}

std::chrono::steady_clock::duration secondsSetting(const char* name,
                                                   std::chrono::steady_clock::duration standard) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return standard;
    }
    const std::string_view value(text);
    double seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // "1.5" gives 1.5 s; "30s" fails the end check, and "0", a negative value or NaN fails
    // !(seconds > 0).
    if (error != std::errc{} || end != value.data() + value.size() || !(seconds > 0) ||
        seconds > 86400) {
        Logger::application().error("ignoring {}={}, not a number of seconds", Public(name),
                                    Public(value));
        return standard;
    }
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

}  // namespace korvane::background
