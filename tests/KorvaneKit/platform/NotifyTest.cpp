/*
 * Checks notify, where notify::post of a name, here mostly by the helper process, wakes every
 * notify::Registration for that name in the current container. Counter counts handler calls under
 * a mutex and waits with a 10 s bound, so a lost delivery fails rather than hangs. The tests cover
 * names kept separate, cancelling twice and from inside a handler, and the private folder and
 * empty file a post creates. They also cover quiet failure where nothing can be written, names
 * that would leave the folder, and planted links and pipes.
 */
#include "KorvaneKit/platform/Notify.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::builtProgram;
using korvane::testing::runProcess;
using korvane::testing::TemporaryContainer;
using korvane::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// Counts handler calls; waits are bounded so that a lost delivery fails instead of hanging.
class Counter {
  public:
    // The closure captures this. Each test declares its Counters before their Registrations, so
    // the registrations go out of scope first.
    std::function<void()> handler() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    bool waitFor(int atLeast) {
        std::unique_lock lock(mutex_);
        // The predicate form returns false when 10 s pass without count_ reaching atLeast. That
        // lets the caller fail instead of blocking.
        return changed_.wait_for(lock, 10s, [&] { return count_ >= atLeast; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

void postFromAnotherProcess(const std::vector<std::string>& names) {
    // The post runs in a separate process, so delivery is tested across processes, not only inside
    // this one.
    std::vector<std::string> arguments{builtProgram("KorvaneKitHelper").string(), "post"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    const auto result = runProcess(arguments);
    ASSERT_EQ(result.status, 0) << result.standardError;
}

}  // namespace

TEST(Notify, EveryObserverOfANameSeesAPostOfAnotherProcess) {
    TemporaryContainer container;
    Counter first, second;
    notify::Registration one("org.example.changed", first.handler());
    notify::Registration two("org.example.changed", second.handler());

    postFromAnotherProcess({"org.example.changed"});

    EXPECT_TRUE(first.waitFor(1));
    EXPECT_TRUE(second.waitFor(1));
}

TEST(Notify, NamesAreSeparate) {
    TemporaryContainer container;
    Counter a, b;
    notify::Registration observerA("name.a", a.handler());
    notify::Registration observerB("name.b", b.handler());

    // Each observer reads its events in order, so once A has seen its second post it has
    // also read the post of B in between; had that reached A, A would count three.
    postFromAnotherProcess({"name.a"});
    ASSERT_TRUE(a.waitFor(1));
    postFromAnotherProcess({"name.b"});
    ASSERT_TRUE(b.waitFor(1));
    postFromAnotherProcess({"name.a"});
    ASSERT_TRUE(a.waitFor(2));
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(b.count(), 1);
}

TEST(Notify, CancelledRegistrationIsNeverCalledAgain) {
    TemporaryContainer container;
    Counter cancelled, witness;
    notify::Registration registration("name", cancelled.handler());
    notify::Registration witnessRegistration("name", witness.handler());
    postFromAnotherProcess({"name"});
    ASSERT_TRUE(cancelled.waitFor(1));
    ASSERT_TRUE(witness.waitFor(1));

    registration.cancel();
    // A second cancel is expected to be harmless. The witness reaching 2 shows the later post was
    // delivered, so the cancelled handler had its chance to run and did not.
    registration.cancel();
    postFromAnotherProcess({"name"});
    ASSERT_TRUE(witness.waitFor(2));
    EXPECT_EQ(cancelled.count(), 1);
}

TEST(Notify, RegistrationCanBeCancelledFromItsHandler) {
    TemporaryContainer container;
    Counter calls, witness;
    std::optional<notify::Registration> registration;
    std::mutex mutex;
    auto handler = calls.handler();
    {
        // The lock is held while the registration is built, and the handler takes it before
        // touching the optional. A delivery that arrives during emplace therefore cannot read a
        // half-built registration.
        std::lock_guard lock(mutex);
        registration.emplace("name", [&] {
            handler();
            std::lock_guard inner(mutex);
            registration->cancel();
        });
    }
    notify::Registration witnessRegistration("name", witness.handler());
    postFromAnotherProcess({"name"});
    ASSERT_TRUE(calls.waitFor(1));
    ASSERT_TRUE(witness.waitFor(1));
    postFromAnotherProcess({"name"});
    ASSERT_TRUE(witness.waitFor(2));
    EXPECT_EQ(calls.count(), 1);
    std::lock_guard lock(mutex);
    // Resetting under the same lock keeps a late handler from cancelling a registration that is
    // being destroyed.
    registration.reset();
}

TEST(Notify, PostCreatesAMissingPrivateFolderOnce) {
    TemporaryContainer container;
    const auto folder = container.path() / "notify";
    ASSERT_FALSE(fs::exists(folder));

    notify::post("name");

    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / "name").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    // A second post keeps the file at size 0, so a post leaves no content to grow.
    notify::post("name");
    EXPECT_EQ(fs::file_size(folder / "name"), 0u);
}

TEST(Notify, PostIsSilentWhereItCannotWrite) {
    TemporaryContainer container;
    // The folder's place is taken by a file: the post does nothing and leaves it alone.
    { std::ofstream(container.path() / "notify") << "not a folder"; }
    // The post neither throws nor replaces the file, while a Registration on the same container
    // throws NotifyError.
    notify::post("name");
    EXPECT_TRUE(fs::is_regular_file(container.path() / "notify"));

    EXPECT_THROW(notify::Registration("name", [] {}), NotifyError);
}

TEST(Notify, PostOfAnUnprivilegedProcessIntoAForeignContainerExitsQuietly) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the poster as another user";
    }
    TemporaryContainer container;
    ::chmod(container.path().c_str(), 0700);
    const auto result =
        runProcess({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                    builtProgram("KorvaneKitHelper").string(), "post", "name"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_FALSE(fs::exists(container.path() / "notify"));
}

TEST(Notify, NamesCannotLeaveTheFolder) {
    TemporaryContainer container;
    const std::vector<std::string> names{"",
                                         ".",
                                         "..",
                                         "../escaped",
                                         "a/b",
                                         "/tmp/x",
                                         std::string("nul\0byte", 8),
                                         std::string(256, 'n')};
    // Every invalid name is refused three ways: isValidName is false, post does nothing, and
    // Registration throws. The checks after the loop confirm nothing was created outside or under
    // the folder. 255 characters is the longest valid name.
    for (const auto& name : names) {
        EXPECT_FALSE(notify::isValidName(name)) << name;
        notify::post(name);
        EXPECT_THROW(notify::Registration(name, [] {}), NotifyError) << name;
    }
    EXPECT_FALSE(fs::exists(container.path() / "escaped"));
    EXPECT_FALSE(fs::exists(container.path() / "notify" / "a"));
    EXPECT_TRUE(notify::isValidName(std::string(255, 'n')));
}

TEST(Notify, PostFollowsNoPlantedLinkAndDoesNotBlockOnAPlantedPipe) {
    TemporaryContainer container;
    TemporaryDirectory elsewhere;
    const auto folder = container.path() / "notify";
    fs::create_directories(folder);
    fs::create_symlink(elsewhere / "target", folder / "linked");
    ASSERT_EQ(::mkfifo((folder / "piped").c_str(), 0600), 0);

    // The link target must not be created and the link must stay a link. The post on the FIFO has
    // to return, or the test would hang here.
    notify::post("linked");
    notify::post("piped");

    EXPECT_FALSE(fs::exists(elsewhere / "target"));
    EXPECT_TRUE(fs::is_symlink(folder / "linked"));
}
