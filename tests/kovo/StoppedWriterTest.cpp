// A `kovo record` stopped (SIGSTOP, a suspended terminal) while it waits for the write lock
// keeps its place among the waiting writers, but does not hold a long import back for the
// whole of the import's wait before each of its parts.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/WriterTurnstile.h"
#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;

namespace {

// Whether some writer holds its place in the turnstile beside `database`.
bool someoneWaits(const std::filesystem::path& database) {
    const int descriptor =
        ::open(writerTurnstilePath(database).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    ::close(descriptor);
    return held;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class BulkWriteBesideAStoppedRecordTest : public ::testing::Test {
  protected:
    TemporaryContainer container;
    TemporaryDirectory scratch;
};

}  // namespace

// The record waits while the test holds the write lock, is stopped, and the lock goes free. An
// import of three parts then goes on after a short free moment before each later part (each
// part would otherwise wait the 120 s that a writer may wait for the lock), and the record,
// let go on, still stores its command.
TEST_F(BulkWriteBesideAStoppedRecordTest, AWriterThatNeverTakesItsTurnHoldsNoPartBackForLong) {
    DataService service;
    service.execute("BEGIN IMMEDIATE");
    std::ofstream(scratch / "command") << "git push\n";
    SpawnedProcess record({builtProgram("kovo").string(), "record", "--shell", "zsh", "--session",
                           "S1", "--number", "4", "--start", "1700000000"},
                          scratch / "command", scratch / "record");
    ASSERT_TRUE(eventually([&] { return someoneWaits(container.databasePath()); }))
        << record.standardError();
    record.pause();
    service.execute("COMMIT");

    std::string listing;
    for (int number = 1; number <= 25'000; ++number) {
        listing += "  " + std::to_string(number) + "  " + std::to_string(1'600'000'000 + number) +
                   " make target-" + std::to_string(number) + "\n";
    }
    std::ofstream(scratch / "listing") << listing;
    SpawnedProcess import({builtProgram("kovo").string(), "import", "--shell", "bash"},
                          scratch / "listing", scratch / "import", {{"KORVANE_LOG_STDERR", "1"}});
    // Far less than one whole wait for the lock: a hang is cut short, not waited out.
    const auto deadline = std::chrono::steady_clock::now() + 100s;
    while (import.isRunning() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    const bool ended = !import.isRunning();
    if (!ended) {
        import.kill(SIGKILL);
    }
    const int status = import.wait();
    record.resume();
    const int recorded = record.wait();

    ASSERT_TRUE(ended) << "the import still waited for the stopped record";
    EXPECT_EQ(status, 0) << import.standardError();
    const std::string log = import.standardError();
    EXPECT_EQ(occurrences(log, "left it free for 2000 ms without taking it"), 2u) << log;
    EXPECT_EQ(occurrences(log, "went on writing while other writers still waited"), 0u) << log;
    EXPECT_EQ(recorded, 0) << record.standardError();
    EXPECT_EQ(service.execute("SELECT cmd FROM history WHERE sessionId = 'S1'").rows.size(), 1u);
    EXPECT_EQ(service.execute("SELECT count(*) FROM history").rows.front().front().number(),
              25'001);
}
