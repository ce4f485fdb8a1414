/*
 * Tests a folder watch that reports, through a callback, the names of changed entries that pass a
 * per-folder filter. It uses inotify when the system grants an instance and otherwise polls the
 * folder at a set interval, returning to inotify once an instance is free. Seen collects the
 * reported names under a mutex and lets a test wait up to 10 s for one, since reports arrive
 * asynchronously. The tests that use up inotify instances run in a forked child as a throwaway
 * user and report each failing step with its own exit code.
 */
#include "KorvaneKit/platform/FolderWatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "KorvaneKit/platform/Notify.h"
#include "support/ForkedProcess.h"
#include "support/InotifyExhaustion.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::becomeUser;
using korvane::testing::ForkedProcess;
using korvane::testing::giveToUser;
using korvane::testing::holdEveryInotifyInstance;
using korvane::testing::TemporaryContainer;
using korvane::testing::TemporaryDirectory;
using korvane::testing::throwawayUser;
namespace fs = std::filesystem;

namespace {

// The names a watch reported; waits are bounded so that a lost change fails instead of
// hanging.
class Seen {
  public:
    // The receiver captures this, so a Seen must outlive the watch it is given to; each test
    // declares it before the watch.
    FolderWatch::Changed receiver() {
        return [this](const std::string& name) {
            std::lock_guard lock(mutex_);
            names_.insert(name);
            changed_.notify_all();
        };
    }
    bool waitFor(const std::string& name) {
        std::unique_lock lock(mutex_);
        // This returns at once if the name was already reported. Tests call clear() first when
        // they need a fresh report of a name they have seen before.
        return changed_.wait_for(lock, 10s, [&] { return names_.contains(name); });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        names_.clear();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> names_;
};

// Checks the condition every 10 ms and gives up after 10 s.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

}  // namespace

TEST(FolderWatch, ReportsTheRelevantEntriesThatChange) {
    TemporaryDirectory folder;
    Seen seen;
    // The filter rejects only the entry named "noise".
    FolderWatch watch({{folder.path(), [](std::string_view name) { return name != "noise"; }}},
                      seen.receiver());
    // Not polling here means the system granted an inotify instance.
    EXPECT_FALSE(watch.isPolling());
    ASSERT_TRUE(touchForWatchers(folder / "post"));
    EXPECT_TRUE(seen.waitFor("post"));
    std::ofstream(folder / "noise") << "x";
    fs::remove(folder / "post");
    EXPECT_TRUE(seen.waitFor("post"));
}

TEST(FolderWatch, AMissingFolderIsAnError) {
    TemporaryDirectory folder;
    // The folder is checked when the watch is constructed, so a missing one throws from the
    // constructor.
    EXPECT_THROW(FolderWatch({{folder / "missing", {}}}, [](const std::string&) {}),
                 FolderWatchError);
}

// The system refuses the watch for want of inotify instances (the user's
// fs.inotify.max_user_instances are all open): the watch looks at the folder instead and sees
// every change, and once an instance is free again it is told by inotify. Run in a child as a
// throwaway user, whose limit concerns nothing else.
TEST(FolderWatch, AWatchTheSystemRefusesLooksAtTheFolderUntilItCanWatchAgain) {
    TemporaryDirectory folder;
    const uid_t user = throwawayUser();
    giveToUser(folder.path(), user);
    ForkedProcess child([&](const ForkedProcess::Child&) {
        if (!becomeUser(user)) {
            return 2;
        }
        auto held = holdEveryInotifyInstance();
        // EMFILE confirms that the instance limit, and not some other error, is what blocks
        // inotify for this user.
        if (held.refusal != EMFILE) {
            return 3;
        }
        FolderWatch::setFallbackInterval(50ms);
        Seen seen;
        FolderWatch watch({{folder.path(), [](std::string_view name) { return name != "noise"; }}},
                          seen.receiver());
        // With no instance to be had, the watch must already be polling by the time construction
        // returns.
        if (!watch.isPolling()) {
            return 4;
        }
        touchForWatchers(folder / "post");
        if (!seen.waitFor("post")) {
            return 5;
        }
        // The name was already reported, so it is cleared; otherwise the wait below would pass
        // without a new report.
        seen.clear();
        touchForWatchers(folder / "post");
        touchForWatchers(folder / "post");
        if (!seen.waitFor("post")) {
            return 6;
        }
        fs::remove(folder / "post");
        seen.clear();
        if (!seen.waitFor("post")) {
            return 7;
        }
        // Dropping the held instances closes them, which frees the limit, and the watch is
        // expected to notice this and stop polling.
        held.instances.clear();
        if (!eventually([&] { return !watch.isPolling(); })) {
            return 8;
        }
        seen.clear();
        touchForWatchers(folder / "again");
        // Each failing step returns its own code (2 to 9), so the EXPECT_EQ in the parent shows
        // which step failed.
        return seen.waitFor("again") ? 0 : 9;
    });
    EXPECT_EQ(child.wait(), 0);
}

// A post reaches a registration whose watch the system refused: it looks at the notification
// folder instead.
TEST(FolderWatch, ANotificationReachesARegistrationThatHasNoInotifyInstance) {
    TemporaryContainer container;
    // The notification folder is created before the fork, so the child does not have to create it
    // as the throwaway user.
    fs::create_directories(notify::notificationDirectory());
    const uid_t user = throwawayUser();
    giveToUser(container.path(), user);
    ForkedProcess child([&](const ForkedProcess::Child&) {
        if (!becomeUser(user)) {
            return 2;
        }
        auto held = holdEveryInotifyInstance();
        FolderWatch::setFallbackInterval(50ms);
        std::mutex mutex;
        std::condition_variable delivered;
        int count = 0;
        // This registration is made while every instance is held, so it can only hear the post by
        // looking at the notification folder.
        notify::Registration registration("name", [&] {
            std::lock_guard lock(mutex);
            ++count;
            delivered.notify_all();
        });
        notify::post("name");
        std::unique_lock lock(mutex);
        // The child exits with 0 once the callback has run at least once, or with 3 after 10 s.
        return delivered.wait_for(lock, 10s, [&] { return count > 0; }) ? 0 : 3;
    });
    EXPECT_EQ(child.wait(), 0);
}
