// The application's start as a user meets it: a database it cannot open is named on standard
// error (and in an alert) with status 1, a missing display is reported instead of an abort,
// and later starts are answered while a warning is up.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/SingleInstance.h"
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
    // A later start's search would go nowhere: it says so, and why.
    const auto second =
        korvane::testing::runProcess({builtProgram("korvane").string(), "kovo:?search=x"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.standardError, "Korvane cannot open its database: Cannot open the database “" +
                                        container.database().string() +
                                        "”: file is not a database.\n");
    application.kill(SIGTERM);
    EXPECT_EQ(waitAtMost(application, 60s), 1) << application.standardError();
    EXPECT_EQ(application.standardError(), line);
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

TEST(ApplicationStartupTest, LaterStartsAreAnsweredWhileTheLocationWarningIsUp) {
    PrivateContainer container;
    // The build's programs count as a temporary location while $TMPDIR holds them.
    const ScopedEnvironment temporary("TMPDIR", builtProgram("korvane").parent_path().string());
    const ScopedEnvironment check("KORVANE_NO_LOCATION_CHECK", std::nullopt);
    SpawnedProcess application({builtProgram("korvane").string()}, "/dev/null",
                               container.folder / "korvane");
    const auto address = korvane::singleInstance::currentAddress();
    ASSERT_TRUE(eventually([&] {
        return korvane::singleInstance::sendToPrimary(address, "") ==
               korvane::singleInstance::Delivery::acknowledged;
    })) << application.standardError();

    const auto second =
        korvane::testing::runProcess({builtProgram("korvane").string(), "kovo:?search=git"});
    EXPECT_EQ(second.status, 0) << second.standardError;
    EXPECT_EQ(second.standardError, "");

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
