#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane::background {

// Runs one block again and again, a while after each run has completed: the agent's regular
// look for local changes. The block runs on a thread of the scheduler, never twice at once.
class ActivityScheduler {
  public:
    using Block = std::function<void()>;

    virtual ~ActivityScheduler() = default;
    // Starts the repetition; the first run comes one interval from now. Called once.
    virtual void schedule(Block block) = 0;
    // Ends the repetition: no run starts afterwards; a run in progress is waited for. Calling
    // it again does nothing.
    virtual void invalidate() = 0;
};

// The real schedule: `interval` after the end of each run, late by at most `tolerance` where
// that lets the system wake the machine less often.
class RepeatingActivity final : public ActivityScheduler {
  public:
    using Duration = std::chrono::steady_clock::duration;

    RepeatingActivity(Duration interval, Duration tolerance);
    ~RepeatingActivity() override;
    RepeatingActivity(const RepeatingActivity&) = delete;
    RepeatingActivity& operator=(const RepeatingActivity&) = delete;

    void schedule(Block block) override;
    void invalidate() override;

  private:
    void run(const std::stop_token& stop, const Block& block) const;

    Duration interval_;
    Duration tolerance_;
    std::jthread thread_;
};

// The activity's interval: KORVANE_AGENT_ACTIVITY_SECONDS (a positive number of seconds) when
// that is set, else 30 s. A value that is not a positive number is logged and ignored.
std::chrono::steady_clock::duration activityInterval();

// The number of seconds the environment variable `name` holds (positive, at most a day), else
// `standard`; a value that is not such a number is logged and ignored.
std::chrono::steady_clock::duration secondsSetting(const char* name,
                                                   std::chrono::steady_clock::duration standard);

inline constexpr auto activityTolerance = std::chrono::seconds(10);

}  // namespace korvane::background
