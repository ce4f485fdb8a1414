#include "KorvaneKit/platform/ProcessNotification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

// The threads of this process, by id.
std::set<std::string> threads() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(entry.path().filename().string());
    }
    return ids;
}

// The thread that `make` starts in this process.
template <typename Make>
auto startingOneThread(std::string& started, Make make) {
    const auto before = threads();
    auto made = make();
    const auto after = threads();
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    started = added.size() == 1 ? added.front() : "";
    return made;
}

// Waits, boundedly, until the thread `id` of this process is asleep. A registration's thread
// sleeps only while it waits for events, and it does not while any are queued: asleep once
// every post has been made, it has read and delivered them all.
bool waitUntilAsleep(const std::string& id) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/self/task/" + id + "/stat");
        std::string line;
        std::getline(stat, line);
        // "<id> (<name>) <state> ...": the name may hold blanks and parentheses.
        const auto nameEnd = line.rfind(')');
        if (nameEnd != std::string::npos && line.compare(nameEnd, 3, ") S") == 0) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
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
    std::string watcher;
    auto stream = startingOneThread(watcher, [] {
        return ProcessNotification::notifications(ProcessNotification::historyChanged());
    });
    ASSERT_NE(watcher, "");
    postFromAnotherProcess(ProcessNotification::historyChanged(), 3);
    // The consumer is busy until all three posts have arrived.
    ASSERT_TRUE(waitUntilAsleep(watcher));
    {
        StopAfter limit(10s);
        EXPECT_TRUE(stream.next(limit.token()));
    }
    // Nothing is on its way any more: a second event could only be a backlog.
    std::stop_source alreadyStopped;
    alreadyStopped.request_stop();
    EXPECT_FALSE(stream.next(alreadyStopped.get_token()));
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
