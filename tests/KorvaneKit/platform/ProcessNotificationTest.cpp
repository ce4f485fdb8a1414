#include "KorvaneKit/platform/ProcessNotification.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/Process.h"
#include "support/StopAfter.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::builtProgram;
using korvane::testing::runProcess;
using korvane::testing::StopAfter;
using korvane::testing::TemporaryContainer;

namespace {

void postFromAnotherProcess(const std::string& name, int times = 1) {
    std::vector<std::string> arguments{builtProgram("KorvaneKitHelper").string(), "post"};
    arguments.insert(arguments.end(), static_cast<size_t>(times), name);
    const auto result = runProcess(arguments);
    ASSERT_EQ(result.status, 0) << result.standardError;
}

// The inotify instances this process holds: one per live registration.
int openInotifyInstances() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:inotify") {
            ++count;
        }
    }
    return count;
}

}  // namespace

TEST(ProcessNotification, NamesShareTheGroupPrefix) {
    EXPECT_EQ(ProcessNotification::historyChanged(), "KORVANE.org.korvane.Korvane.history.changed");
    EXPECT_EQ(ProcessNotification::exportHelperLogs(), "KORVANE.org.korvane.Korvane.logs.export");
    EXPECT_EQ(ProcessNotification::helperLogsWritten(), "KORVANE.org.korvane.Korvane.logs.written");
}

TEST(ProcessNotification, StreamSeesAPostOfAnotherProcess) {
    TemporaryContainer container;
    auto stream = ProcessNotification::notifications(ProcessNotification::historyChanged());
    postFromAnotherProcess(ProcessNotification::historyChanged());
    StopAfter limit(10s);
    EXPECT_TRUE(stream.next(limit.token()));
}

TEST(ProcessNotification, BurstWhileTheConsumerIsBusyYieldsOneEvent) {
    TemporaryContainer container;
    auto stream = ProcessNotification::notifications(ProcessNotification::historyChanged());
    postFromAnotherProcess(ProcessNotification::historyChanged(), 3);
    // The consumer is busy for a while; the three posts arrive meanwhile.
    std::this_thread::sleep_for(300ms);
    {
        StopAfter limit(10s);
        EXPECT_TRUE(stream.next(limit.token()));
    }
    StopAfter shortly(300ms);
    EXPECT_FALSE(stream.next(shortly.token()));
}

TEST(ProcessNotification, RefusedRegistrationEndsTheStreamAtOnce) {
    TemporaryContainer container;
    auto stream = ProcessNotification::notifications("../outside");
    EXPECT_TRUE(stream.isFinished());
    EXPECT_FALSE(stream.next());
}

TEST(ProcessNotification, StoppedConsumerEndsTheRegistration) {
    TemporaryContainer container;
    const auto name = ProcessNotification::helperLogsWritten();
    const int before = openInotifyInstances();
    auto stream = ProcessNotification::notifications(name);
    EXPECT_EQ(openInotifyInstances(), before + 1);

    std::stop_source stop;
    std::jthread consumer([&] { EXPECT_FALSE(stream.next(stop.get_token())); });
    stop.request_stop();
    consumer.join();

    EXPECT_TRUE(stream.isFinished());
    EXPECT_EQ(openInotifyInstances(), before);
    postFromAnotherProcess(name);
    EXPECT_FALSE(stream.next());
}
