// The programs under a file-size limit (ulimit -f), as a user's shell may set one: a write
// beyond it fails as on a full disk and is reported, and no program is ended by SIGXFSZ.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/StopAfter.h"
#include "support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvane::testing::builtProgram;
using korvane::testing::ScopedEnvironment;
using korvane::testing::SpawnedProcess;

bool appearsWithin(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

struct LimitedProgram {
    std::string name;
    // What the program says on standard error once it met the limit.
    std::string reported;
    // Whether it keeps running until told to end (SIGTERM), and its status then.
    bool keepsRunning;
    int status;
    // Its log lines on standard error too, for a program that says nothing there otherwise.
    bool logsToStandardError = false;
};

TEST(FileSizeLimitTest, AWriteBeyondTheLimitIsReportedAndEndsNoProgram) {
    const int terminated = 128 + SIGTERM;
    for (const auto& [name, reported, keepsRunning, status, logsToStandardError] : {
             // The database cannot be made: named, with an alert that waits for the user.
             LimitedProgram{"korvane", "korvane: Cannot open the database", true, 1},
             LimitedProgram{"korvane-background", "Cannot open the database", false, 1},
             // The widget shows zeros without its database, and stays.
             LimitedProgram{"korvane-widget", "failed to load the widget's activity", true,
                            terminated, true},
         }) {
        SCOPED_TRACE(name);
        korvane::testing::TemporaryDirectory folder;
        const fs::path container = folder / "container";
        const ScopedEnvironment containerVariable("KORVANE_CONTAINER", container.string());
        // An earlier run's log already reaches the limit: the first entry is a write beyond
        // it, and so is every write of a new database.
        fs::create_directories(container / "Logs");
        std::ofstream(container / "Logs" / (name + ".log")) << std::string(4096, '-') << "\n";
        SpawnedProcess program(
            {"/usr/bin/prlimit", "--fsize=2048", "--", builtProgram(name).string()}, "/dev/null",
            folder / "output",
            {{"KORVANE_LOG_STDERR",
              logsToStandardError ? std::optional<std::string>("1") : std::nullopt}});
        const korvane::testing::StopAfter hang(120s);
        const std::stop_callback hung(hang.token(), [&program] { program.kill(SIGKILL); });
        ASSERT_TRUE(appearsWithin(
            [&] { return program.standardError().find(reported) != std::string::npos; }, 60s))
            << program.standardError();
        if (keepsRunning) {
            // Still there to be ended: no SIGXFSZ ended it first.
            program.kill(SIGTERM);
        }
        EXPECT_EQ(program.wait(), status) << program.standardError();
    }
}

}  // namespace
