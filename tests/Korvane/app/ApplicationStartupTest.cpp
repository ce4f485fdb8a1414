// The application's start as a user meets it: a database it cannot open is named on standard
// error (and in an alert) with status 1, a missing display is reported instead of an abort,
// and later starts are told why while the running one cannot take their URLs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/SingleInstance.h"
#include "support/Process.h"
#include "support/SmallFileSystem.h"
#include "support/SpawnedProcess.h"
#include "support/StopAfter.h"
#include "support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvane::testing::builtProgram;
using korvane::testing::ScopedEnvironment;
using korvane::testing::SmallFileSystem;
using korvane::testing::SpawnedProcess;
using korvane::testing::TemporaryDirectory;

bool eventually(const std::function<bool()>& condition) {
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

// A container of its own, so that the instance started here is the running one.
struct PrivateContainer {
    TemporaryDirectory folder;
    ScopedEnvironment container{"KORVANE_CONTAINER", (folder / "container").string()};

    fs::path database() const { return folder / "container" / "Korvane" / "db.sqlite"; }
};

// Ends a program that hangs, so that the test fails instead of waiting for ever.
int waitAtMost(SpawnedProcess& program, std::chrono::seconds limit) {
    const korvane::testing::StopAfter stop(limit);
    const std::stop_callback hung(stop.token(), [&program] { program.kill(SIGKILL); });
    return program.wait();
}

TEST(ApplicationStartupTest, ADatabaseItCannotOpenIsNamedAndEndsWithStatusOne) {
    PrivateContainer container;
    fs::create_directories(container.database().parent_path());
    std::ofstream(container.database()) << std::string(4096, 'x');
    SpawnedProcess application({builtProgram("korvane").string()}, "/dev/null",
                               container.folder / "korvane");
    const std::string line = "korvane: Cannot open the database “" + container.database().string() +
                             "”: file is not a database.\n";
    // The alert that follows waits for the user; SIGTERM closes it as it would any window.
    ASSERT_TRUE(eventually([&] {
        return application.standardError().find(line) != std::string::npos;
    })) << application.standardError();
    // A later start's search would go nowhere: it says so, and why; so does kovo's.
    const std::string reason = "Korvane cannot open its database: Cannot open the database “" +
                               container.database().string() + "”: file is not a database.";
    const auto second =
        korvane::testing::runProcess({builtProgram("korvane").string(), "kovo:?search=x"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.standardError, reason + "\n");
    const auto searched = korvane::testing::runKovo({"search-ui", "x"});
    EXPECT_EQ(searched.status, 1);
    EXPECT_EQ(searched.standardError, "Error: " + reason + "\n");
    application.kill(SIGTERM);
    EXPECT_EQ(waitAtMost(application, 60s), 1) << application.standardError();
    EXPECT_EQ(application.standardError(), line);
}

// The running instance is found from the container alone: later starts whose
// $XDG_RUNTIME_DIR is another folder, or unset, reach it at once (this one refuses their
// searches, naming its damaged database) instead of waiting and saying that it does not answer.
TEST(ApplicationStartupTest, LaterStartsWithAnotherRuntimeFolderOrNoneReachTheRunningOne) {
    PrivateContainer container;
    fs::create_directories(container.database().parent_path());
    std::ofstream(container.database()) << std::string(4096, 'x');
    std::vector<std::string> runtimes;
    for (const char* name : {"runtime-first", "runtime-other"}) {
        const fs::path runtime = container.folder / name;
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        runtimes.push_back(runtime.string());
    }
    SpawnedProcess application({builtProgram("korvane").string()}, "/dev/null",
                               container.folder / "korvane", {{"XDG_RUNTIME_DIR", runtimes[0]}});
    const std::string line = "korvane: Cannot open the database “" + container.database().string() +
                             "”: file is not a database.\n";
    ASSERT_TRUE(eventually([&] {
        return application.standardError().find(line) != std::string::npos;
    })) << application.standardError();
    const std::string reason = "Korvane cannot open its database: Cannot open the database “" +
                               container.database().string() + "”: file is not a database.";
    for (const std::optional<std::string>& runtime :
         {std::optional<std::string>(runtimes[1]), std::optional<std::string>()}) {
        SCOPED_TRACE(runtime.value_or("no runtime folder"));
        const korvane::testing::ProcessOptions options{
            .environment = {{"XDG_RUNTIME_DIR", runtime}}};
        const auto second = korvane::testing::runProcess(
            {builtProgram("korvane").string(), "kovo:?search=x"}, options);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.standardError, reason + "\n");
        const auto searched = korvane::testing::runKovo({"search-ui", "x"}, options);
        EXPECT_EQ(searched.status, 1);
        EXPECT_EQ(searched.standardError, "Error: " + reason + "\n");
    }
    application.kill(SIGTERM);
    EXPECT_EQ(waitAtMost(application, 60s), 1) << application.standardError();
}

// A container it cannot use at all: a read-only one, where not even the running instance's
// lock can be made, and one on a full disk, where the database cannot be made. Each is named on
// standard error and in an alert that waits for the user (closed here as logout closes it).
TEST(ApplicationStartupTest, AContainerItCannotUseIsNamedInAnAlert) {
    struct Case {
        std::string name;
        bool readOnly;
        std::string said;  // on standard error
    };
    const std::vector<Case> cases{
        {"read-only", true, "Read-only file system"},
        {"full disk", false, "database or disk is full"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SmallFileSystem disk(256 * 1024);
        if (!disk.mounted()) {
            GTEST_SKIP() << *disk.mountFailure();
        }
        disk.fill();
        TemporaryDirectory folder;
        if (row.readOnly) {
            disk.free();
            ASSERT_EQ(
                ::mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        }
        const ScopedEnvironment container("KORVANE_CONTAINER", disk.path().string());
        SpawnedProcess application({builtProgram("korvane").string()}, "/dev/null",
                                   folder / "korvane");
        ASSERT_TRUE(eventually([&] {
            const std::string text = application.standardError();
            const auto line = text.find("korvane: ");
            return line != std::string::npos && text.find('\n', line) != std::string::npos;
        })) << application.standardError();
        const std::string said = application.standardError();
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
        EXPECT_EQ(said.find("disk I/O error"), std::string::npos) << said;
        // The alert waits.
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(application.isRunning()) << said;
        application.kill(SIGTERM);
        EXPECT_EQ(waitAtMost(application, 60s), 1) << application.standardError();
    }
}

TEST(ApplicationStartupTest, WithoutADisplayItSaysSoAndEndsWithStatusOne) {
    PrivateContainer container;
    const auto result = korvane::testing::runProcess(
        {builtProgram("korvane").string()}, {.environment = {{"QT_QPA_PLATFORM", "xcb"},
                                                             {"DISPLAY", std::nullopt},
                                                             {"WAYLAND_DISPLAY", std::nullopt}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.standardError.find("korvane: could not connect to display"), std::string::npos)
        << result.standardError;
}

// While the warning waits for the user no window can take a search: a later start, and kovo,
// say so instead of reporting it taken.
TEST(ApplicationStartupTest, LaterStartsAreToldToAnswerTheLocationWarningFirst) {
    PrivateContainer container;
    // The build's programs count as a temporary location while $TMPDIR holds them.
    const ScopedEnvironment temporary("TMPDIR", builtProgram("korvane").parent_path().string());
    const ScopedEnvironment check("KORVANE_NO_LOCATION_CHECK", std::nullopt);
    SpawnedProcess application({builtProgram("korvane").string()}, "/dev/null",
                               container.folder / "korvane");
    const std::string reason =
        "Korvane is waiting for an answer to its warning. Answer it, then try again.";
    // Once the warning is up (before, a start is told that the instance is still starting).
    const auto address = korvane::singleInstance::currentAddress();
    ASSERT_TRUE(eventually([&] {
        std::string refusal;
        return korvane::singleInstance::sendToPrimary(address, "", 5s, &refusal) ==
                   korvane::singleInstance::Delivery::refused &&
               refusal == reason;
    })) << application.standardError();
    const auto second =
        korvane::testing::runProcess({builtProgram("korvane").string(), "kovo:?search=git"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.standardError, reason + "\n");
    const auto searched = korvane::testing::runKovo({"search-ui", "git"});
    EXPECT_EQ(searched.status, 1);
    EXPECT_EQ(searched.standardError, "Error: " + reason + "\n");

    application.kill(SIGTERM);
    EXPECT_EQ(waitAtMost(application, 60s), 0) << application.standardError();
    // Its start and end are in the log file that an export reads.
    std::ifstream file(container.folder / "container" / "Logs" / "korvane.log");
    const std::string log{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(log.find(" notice [org.korvane.Korvane:Application] "), std::string::npos) << log;
    EXPECT_NE(log.find(" korvane " + std::string(korvane::configuration::shortVersion) + " ("),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(") started\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" korvane ended\n"), std::string::npos) << log;
}

}  // namespace
