// The autosave timer that runs on a thread of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "KorvaneKit/notebooks/SaveTimer.h"

using namespace korvane;

namespace {

TEST(ThreadSaveTimerTest, OnlyTheLastScheduleFiresAndCancelStopsIt) {
    ThreadSaveTimer timer;
    std::atomic<int> first = 0;
    std::promise<void> fired;
    timer.schedule(std::chrono::milliseconds(20), [&] { ++first; });
    // This second schedule replaces the first. Only the callback given here is expected to run.
    timer.schedule(std::chrono::milliseconds(30), [&] { fired.set_value(); });
    EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The 20 ms callback would have run before the 30 ms one had it not been replaced, so the
    // count of zero shows it was dropped.
    EXPECT_EQ(first, 0);

    std::atomic<int> cancelled = 0;
    timer.schedule(std::chrono::milliseconds(10), [&] { ++cancelled; });
    timer.cancel();
    // A sleep of 60 ms, six times the 10 ms delay, gives a cancelled callback ample time to run if
    // cancel had not dropped it.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(cancelled, 0);
}

}  // namespace
