// The agent's launch sequence, listeners and activity in this process, on a schedule that the
// test fires by hand.

#include "KorvaneBackground/Agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "KorvaneKit/platform/ProcessNotification.h"
#include "support/TemporaryDirectory.h"

namespace korvane::background {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keeps the block the agent schedules so the test can run it on demand with fire(), and records
// whether the agent invalidated it. fire() is only meaningful after start() has scheduled a block.
class FakeActivity final : public ActivityScheduler {
  public:
    void schedule(Block block) override { block_ = std::move(block); }
    void invalidate() override { invalidated = true; }
    void fire() const { block_(); }

    bool invalidated = false;

  private:
    Block block_;
};

// Counts what the agent does, and can hold up a scan until the test lets it go.
class Activity {
  public:
    // Counts the scan and wakes waiters before blocking, so a test waiting for the count sees it
    // while the scan is still held. The scan returns only after holdScans(false).
    void scanned() {
        std::unique_lock lock(mutex_);
        ++scans_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holdScans_; });
    }
    void answered() {
        std::lock_guard lock(mutex_);
        ++answers_;
        changed_.notify_all();
    }
    void holdScans(bool hold) {
        std::lock_guard lock(mutex_);
        holdScans_ = hold;
        changed_.notify_all();
    }
    // Takes a reference to one of the public counters so the predicate rereads it under the mutex
    // on each wakeup. It returns false after 20 seconds, turning a hang into an assertion failure.
    bool waitFor(const int& counter, int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return counter >= count; });
    }
    int scans() {
        std::lock_guard lock(mutex_);
        return scans_;
    }

    // These are public so waitFor can be handed either one by reference. Elsewhere, read scans
    // through scans(), which takes the lock.
    int scans_ = 0;
    int answers_ = 0;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holdScans_ = false;
};

class AgentTest : public ::testing::Test {
  protected:
    // `paths`: what each reading of the running executable gives, the one at start first; the
    // last one repeats.
    AgentEnvironment environment(std::deque<std::optional<fs::path>> paths = {"/usr/bin/agent"}) {
        AgentEnvironment environment;
        environment.activity = &activity;
        // The lambda owns its queue and is mutable so each call can pop. The front is popped only
        // while more than one entry remains, so with {start, now} the first reading gives start
        // and every later reading gives now.
        environment.runningExecutable = [paths = std::move(paths)]() mutable {
            auto path = paths.front();
            if (paths.size() > 1) {
                paths.pop_front();
            }
            return path;
        };
        // terminate only counts, so the test process survives. scan and answerLogRequest feed
        // counts, so a held scan blocks the agent's own scan call.
        environment.terminate = [this] { ++terminations; };
        environment.scan = [this](KorvaneSyncEngine&) { counts.scanned(); };
        environment.answerLogRequest = [this] { counts.answered(); };
        return environment;
    }

    testing::TemporaryContainer container;
    testing::TemporaryDirectory config;
    // Points XDG_CONFIG_HOME at the fixture's temporary directory while the test runs. It relies
    // on config being declared, and so built, before it.
    testing::ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.path().string()};
    FakeActivity activity;
    Activity counts;
    int terminations = 0;
};

TEST_F(AgentTest, ThreePostsDuringAScanCauseExactlyOneMoreScan) {
    Agent agent(environment());
    agent.start();
    // Holding the first scan keeps it running, so the three later posts arrive while a scan is in
    // progress.
    counts.holdScans(true);
    ProcessNotification::post(ProcessNotification::historyChanged());
    ASSERT_TRUE(counts.waitFor(counts.scans_, 1));

    for (int post = 0; post < 3; ++post) {
        ProcessNotification::post(ProcessNotification::historyChanged());
    }
    // The posts are delivered by the notification layer's own thread.
    std::this_thread::sleep_for(500ms);
    counts.holdScans(false);
    ASSERT_TRUE(counts.waitFor(counts.scans_, 2));
    // The pause gives any third scan time to start before stop, so a count above 2 would be seen.
    std::this_thread::sleep_for(500ms);
    agent.stop();

    EXPECT_EQ(counts.scans(), 2);
}

TEST_F(AgentTest, ALogRequestIsAnsweredWhileAScanIsHeldUp) {
    Agent agent(environment());
    agent.start();
    counts.holdScans(true);
    ProcessNotification::post(ProcessNotification::historyChanged());
    ASSERT_TRUE(counts.waitFor(counts.scans_, 1));

    ProcessNotification::post(ProcessNotification::exportHelperLogs());

    // The answer must come while the scan thread is still blocked, so log requests do not queue
    // behind a scan.
    EXPECT_TRUE(counts.waitFor(counts.answers_, 1));
    // Releases the held scan so the agent can finish it when it is destroyed.
    counts.holdScans(false);
}

TEST_F(AgentTest, StopEndsTheListenersAndTheActivity) {
    Agent agent(environment());
    agent.start();
    agent.stop();

    EXPECT_TRUE(activity.invalidated);
    // After stop, the engine is gone and a later post must not trigger a scan.
    EXPECT_EQ(agent.engine(), nullptr);
    ProcessNotification::post(ProcessNotification::historyChanged());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(counts.scans(), 0);
}

struct ActivityCase {
    const char* name;
    std::optional<fs::path> atStart;
    std::optional<fs::path> now;
    bool scans;
};

class AgentActivityTest : public AgentTest, public ::testing::WithParamInterface<ActivityCase> {};

TEST_P(AgentActivityTest, ScansOrEndsTheAgent) {
    const auto& example = GetParam();
    // The agent reads atStart when it launches and now on every later reading.
    Agent agent(environment({example.atStart, example.now}));
    agent.start();

    // Firing twice checks that a matching path scans each time, while a mismatch asks to end only
    // once.
    activity.fire();
    activity.fire();

    EXPECT_EQ(counts.scans(), example.scans ? 2 : 0);
    // Asked to end once, however often the activity comes back before the process ends.
    EXPECT_EQ(terminations, example.scans ? 0 : 1);
}

// Same path, and an unknown path at start, both scan. A moved path, a " (deleted)" suffix at
// either time, or an unreadable current path ends the agent.
INSTANTIATE_TEST_SUITE_P(
    Locations, AgentActivityTest,
    ::testing::Values(ActivityCase{"SamePath", "/usr/bin/agent", "/usr/bin/agent", true},
                      ActivityCase{"Moved", "/usr/bin/agent", "/opt/agent", false},
                      ActivityCase{"Deleted", "/usr/bin/agent", "/usr/bin/agent (deleted)", false},
                      ActivityCase{"DeletedBeforeStart", "/usr/bin/agent (deleted)",
                                   "/usr/bin/agent (deleted)", false},
                      ActivityCase{"RunningPathUnreadable", "/usr/bin/agent", std::nullopt, false},
                      ActivityCase{"BundlePathUnknown", std::nullopt, "/usr/bin/agent", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::background
