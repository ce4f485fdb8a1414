/*
 * Tests the serial executor. post queues a job, while run waits for its job and returns its value
 * or rethrows its exception. A run issued from inside a job executes inline, and destruction still
 * runs every queued job. isCurrent is true only inside the executor's jobs.
 */
#include "KorvaneKit/support/SerialExecutor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace korvane {
namespace {

TEST(SerialExecutorTest, RunsJobsInOrderOnItsThreadAndNestedCallsInline) {
    SerialExecutor executor;
    std::vector<int> order;
    executor.post([&] { order.push_back(1); });
    // By the time this job runs, the earlier posted job has finished, so 1 is already in order
    // when 2 is pushed.
    const int result = executor.run([&] {
        EXPECT_TRUE(executor.isCurrent());
        // A call from the executor's own thread runs at once instead of waiting for itself.
        order.push_back(executor.run([] { return 2; }));
        return 3;
    });
    EXPECT_EQ(result, 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(executor.isCurrent());
}

TEST(SerialExecutorTest, RunPassesOnWhatTheJobThrew) {
    SerialExecutor executor;
    EXPECT_THROW(executor.run([]() -> int { throw std::runtime_error("job failed"); }),
                 std::runtime_error);
    EXPECT_EQ(executor.run([] { return 4; }), 4);
}

TEST(SerialExecutorTest, DestructionRunsTheQueuedJobs) {
    int ran = 0;
    {
        SerialExecutor executor;
        for (int i = 0; i < 100; ++i) {
            executor.post([&] { ++ran; });
        }
    }
    // All 100 posted jobs ran before the destructor returned.
    EXPECT_EQ(ran, 100);
}

}  // namespace
}  // namespace korvane
