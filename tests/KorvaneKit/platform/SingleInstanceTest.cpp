/*
 * Tests for keeping a single running instance. `Primary::acquire` takes a lock at the container's
 * address and returns a primary, or nullptr when another start already holds it. `serve` installs
 * the handler that receives messages, and `sendToPrimary` reports whether its message was
 * acknowledged, refused or left without answer. The order matters: connections made before `serve`
 * wait for it, while a sender whose timeout passes first gets noAnswer and its message is dropped.
 * Forked children show that only one of several racing starts wins, and that a killed primary's
 * lock does not block the next start.
 */
#include "KorvaneKit/platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ForkedProcess.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::singleInstance;
using namespace korvane::testing;
using namespace std::chrono_literals;

namespace {

// Each test gets its own temporary folder, so addresses and locks never collide between tests.
class SingleInstanceTest : public ::testing::Test {
  protected:
    TemporaryDirectory folder;
    // This is initialized from `folder`, which works only because `folder` is declared above it.
    Address address = addressFor(folder / "container");

    // The messages the primary received, in order.
    std::mutex mutex;
    std::vector<std::string> received;

    // Messages are appended under the mutex because the handler may run on a thread other than the
    // one reading `messages()`.
    Primary::Handler recorder() {
        return [this](std::string message) {
            const std::scoped_lock lock(mutex);
            received.push_back(std::move(message));
        };
    }
    // Returns a copy taken under the lock, so comparing it cannot race with a later delivery.
    std::vector<std::string> messages() {
        const std::scoped_lock lock(mutex);
        return received;
    }
};

// Only the container names the address: a start with another $XDG_RUNTIME_DIR, or none,
// finds the same running instance.
TEST_F(SingleInstanceTest, AddressNamesOnlyTheContainer) {
    // Both files live under "run" in the container. No part of the address comes from the
    // environment, so a different container gives a different socket.
    EXPECT_EQ(address.lockFile, folder / "container" / "run" / "org.korvane.Korvane.lock");
    EXPECT_EQ(address.socketFile, folder / "container" / "run" / "korvane.sock");
    EXPECT_NE(addressFor(folder / "other").socketFile, address.socketFile);
}

// Deeper than a socket's address holds (108 bytes): reached through its folder.
TEST_F(SingleInstanceTest, AContainerDeepInTheFileSystemIsReachedAsAnyOther) {
    std::filesystem::path deep = folder.path();
    for (int level = 0; level < 6; ++level) {
        // Six levels of 40 characters, each with its separator, add 246 bytes to the temporary
        // path.
        deep /= std::string(40, static_cast<char>('a' + level));
    }
    const Address far = addressFor(deep);
    // This guards the premise of the test: the full socket path really is too long for `sun_path`.
    ASSERT_GT(far.socketFile.native().size(), sizeof(sockaddr_un::sun_path));
    auto primary = Primary::acquire(far);
    ASSERT_NE(primary, nullptr);
    struct stat status {};
    ASSERT_EQ(::stat(far.socketFile.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // Only the owner may read or write the socket.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    primary->serve(recorder());
    EXPECT_EQ(sendToPrimary(far, "kovo:?search=deep"), Delivery::acknowledged);
    EXPECT_EQ(messages(), (std::vector<std::string>{"kovo:?search=deep"}));
}

// Whoever may change the socket's folder could put a socket of theirs in its place.
TEST_F(SingleInstanceTest, ARunFolderThatOthersMayChangeIsRefused) {
    // Each row gives the mode of the run folder, whether it belongs to another user, and whether
    // acquiring is expected to succeed.
    struct Case {
        mode_t mode;
        bool foreign;  // owned by another user (needs root to set up)
        bool taken;
    };
    const bool root = ::geteuid() == 0;
    int index = 0;
    // 0700 and 0755 are accepted because only the owner may write there. 0770 and 0703 are refused
    // because group members or others may write there. 0700 owned by another user is refused as
    // well.
    for (const Case& row :
         {Case{0700, false, true}, Case{0755, false, true}, Case{0770, false, false},
          Case{0703, false, false}, Case{0700, true, false}}) {
        // Handing the folder to another user needs root, so that row runs only as root.
        if (row.foreign && !root) {
            continue;
        }
        SCOPED_TRACE(index);
        // Each row uses a fresh container so that an earlier row's lock cannot decide a later one.
        // The trace shows the index before it is incremented, so the rows read 0 to 4.
        const Address at = addressFor(folder / ("container-" + std::to_string(index++)));
        const auto run = at.socketFile.parent_path();
        std::filesystem::create_directories(run);
        ASSERT_EQ(::chmod(run.c_str(), row.mode), 0);
        if (row.foreign) {
            ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
        }
        if (row.taken) {
            EXPECT_NE(Primary::acquire(at), nullptr);
        } else {
            EXPECT_THROW(Primary::acquire(at), InstanceError);
            // A refused acquire leaves no socket behind.
            EXPECT_FALSE(std::filesystem::exists(at.socketFile));
        }
    }
}

TEST_F(SingleInstanceTest, MessagesReachThePrimaryAndAreAcknowledged) {
    auto primary = Primary::acquire(address);
    ASSERT_NE(primary, nullptr);
    struct stat status {};
    ASSERT_EQ(::stat(address.socketFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A second start finds the lock taken: it is not the primary.
    EXPECT_EQ(Primary::acquire(address), nullptr);

    primary->serve(recorder());
    const std::string url = "kovo:?search=git%20push&sessionID=abc&pwd=/tmp";
    EXPECT_EQ(sendToPrimary(address, url), Delivery::acknowledged);
    // An empty message is delivered as an empty string, not dropped.
    EXPECT_EQ(sendToPrimary(address, ""), Delivery::acknowledged);
    // A message of exactly `maximumMessageSize` bytes is the largest one accepted.
    EXPECT_EQ(sendToPrimary(address, std::string(maximumMessageSize, 'a')), Delivery::acknowledged);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{url, "", std::string(maximumMessageSize, 'a')}));
}

TEST_F(SingleInstanceTest, OversizedMessageIsRefusedAndThePrimaryKeepsServing) {
    auto primary = Primary::acquire(address);
    ASSERT_NE(primary, nullptr);
    primary->serve(recorder());
    // A 1 MiB message gets noAnswer, and the next normal message still arrives, so the primary did
    // not stop.
    EXPECT_EQ(sendToPrimary(address, std::string(1024 * 1024, 'a')), Delivery::noAnswer);
    EXPECT_EQ(sendToPrimary(address, "kovo:?search=ls"), Delivery::acknowledged);
    EXPECT_EQ(messages(), (std::vector<std::string>{"kovo:?search=ls"}));
}

TEST_F(SingleInstanceTest, ConnectionsWaitUntilThePrimaryServes) {
    auto primary = Primary::acquire(address);
    ASSERT_NE(primary, nullptr);
    // The sender connects before `serve` and is acknowledged only once the primary starts serving.
    std::jthread sender(
        [this] { EXPECT_EQ(sendToPrimary(address, "early"), Delivery::acknowledged); });
    // The pause gives the sender time to connect and block before `serve` is called.
    std::this_thread::sleep_for(100ms);
    primary->serve(recorder());
    sender.join();
    EXPECT_EQ(messages(), (std::vector<std::string>{"early"}));
}

TEST_F(SingleInstanceTest, NothingListeningIsNoAnswer) {
    // With no primary at all, the short timeout ends the wait with noAnswer.
    EXPECT_EQ(sendToPrimary(address, "kovo:?search=ls", 200ms), Delivery::noAnswer);
    // A primary that holds the lock but never serves does not acknowledge either.
    auto primary = Primary::acquire(address);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(sendToPrimary(address, "kovo:?search=ls", 200ms), Delivery::noAnswer);
}

// A primary that answers nobody for a while (the process was stopped, or busy) while a sender
// gives up: once it serves again, that sender's message is not served late, as its sender
// already said it was not.
TEST_F(SingleInstanceTest, AMessageWhoseSenderGaveUpIsNeverServed) {
    auto primary = Primary::acquire(address);
    ASSERT_NE(primary, nullptr);
    // This message times out before `serve` is called, and the recorded list afterwards shows it
    // was never handed to the handler.
    EXPECT_EQ(sendToPrimary(address, "kovo:?search=gave%20up", 200ms), Delivery::noAnswer);
    primary->serve(recorder());
    EXPECT_EQ(sendToPrimary(address, "kovo:?search=ls"), Delivery::acknowledged);
    EXPECT_EQ(messages(), (std::vector<std::string>{"kovo:?search=ls"}));
}

// A primary that cannot take messages says why; the sender learns it, nothing is served.
TEST_F(SingleInstanceTest, ARefusalReachesTheSenderWithItsReason) {
    auto primary = Primary::acquire(address);
    ASSERT_NE(primary, nullptr);
    std::vector<std::string> asked;
    // The second callback is asked about every message, and its returned reason refuses that
    // message instead of passing it to the handler.
    primary->serve(recorder(), [&asked](const std::string& message) {
        asked.push_back(message);
        return std::optional<std::string>("Korvane cannot open its database:\nit is damaged.");
    });
    std::string reason;
    EXPECT_EQ(sendToPrimary(address, "kovo:?search=x", 5s, &reason), Delivery::refused);
    // The newline in the reason reaches the sender as a single space.
    EXPECT_EQ(reason, "Korvane cannot open its database: it is damaged.");
    // A refusal applies to every message, even an empty one.
    EXPECT_EQ(sendToPrimary(address, ""), Delivery::refused);
    // Destroying the primary ends serving before `asked` is read, because `asked` has no lock of
    // its own.
    primary.reset();
    EXPECT_EQ(asked, (std::vector<std::string>{"kovo:?search=x", ""}));
    EXPECT_EQ(messages(), std::vector<std::string>{});
}

TEST_F(SingleInstanceTest, IsPrimaryRunningFollowsTheLock) {
    // The answer follows whether the lock is held, not whether a socket file exists.
    EXPECT_FALSE(isPrimaryRunning(address));
    auto primary = Primary::acquire(address);
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(isPrimaryRunning(address));
    primary.reset();
    EXPECT_FALSE(isPrimaryRunning(address));
}

TEST_F(SingleInstanceTest, RacingStartsLeaveOnePrimary) {
    std::vector<std::unique_ptr<ForkedProcess>> starts;
    for (int i = 0; i < 4; ++i) {
        starts.push_back(std::make_unique<ForkedProcess>([this](const ForkedProcess::Child& child) {
            child.waitForStart();
            const auto primary = Primary::acquire(address);
            // Each child leaves a marker after its try, whether it won or lost.
            std::ofstream(folder / ("tried-" + std::to_string(::getpid())));
            if (primary == nullptr) {
                return 0;
            }
            // Holds the place until every start has tried: on a busy machine one may come late.
            const auto tried = [this] {
                return std::ranges::count_if(
                    std::filesystem::directory_iterator(folder.path()), [](const auto& entry) {
                        return entry.path().filename().string().starts_with("tried-");
                    });
            };
            // The winner keeps the lock for up to 600 × 100 ms, that is 60 s, until all four
            // markers exist. Without this, a late child could acquire after the winner had exited
            // and be counted as a second primary.
            for (int waited = 0; waited < 600 && tried() < 4; ++waited) {
                std::this_thread::sleep_for(100ms);
            }
            // Exit status 1 marks the primary and 0 a loser, so the sum of the statuses is the
            // number of primaries.
            return 1;
        }));
    }
    for (auto& start : starts) {
        start->start();
    }
    int primaries = 0;
    for (auto& start : starts) {
        primaries += start->wait();
    }
    EXPECT_EQ(primaries, 1);
}

TEST_F(SingleInstanceTest, AfterAKilledPrimaryTheNextStartTakesOver) {
    // The child takes the lock and dies by SIGKILL, so none of its cleanup runs.
    ForkedProcess killed([this](const ForkedProcess::Child&) {
        const auto primary = Primary::acquire(address);
        if (primary == nullptr) {
            return 1;
        }
        std::raise(SIGKILL);
        return 2;
    });
    // `ForkedProcess::wait` reports death by signal as 128 plus the signal number.
    ASSERT_EQ(killed.wait(), 128 + SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(address.socketFile));  // left behind

    // The leftover socket has nobody behind it, so the sender gets noAnswer instead of hanging.
    EXPECT_EQ(sendToPrimary(address, "x", 200ms), Delivery::noAnswer);
    // The dead child's hold on the lock did not outlive it: a new primary takes over despite the
    // stale socket file.
    auto primary = Primary::acquire(address);
    ASSERT_NE(primary, nullptr);
    primary->serve(recorder());
    EXPECT_EQ(sendToPrimary(address, "kovo:?search=ls"), Delivery::acknowledged);
}

}  // namespace
