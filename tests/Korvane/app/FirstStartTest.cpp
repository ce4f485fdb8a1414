// The programs as a new user first starts them: an account with an empty home folder, no
// container and no runtime files yet. Each program makes the container's folders before
// anything opens a store in them, so that nothing it keeps (the first session's notebooks)
// depends on which of its threads comes first.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "KorvaneKit/platform/SingleInstance.h"
#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/StopAfter.h"
#include "support/TemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;
using korvane::testing::builtProgram;
using korvane::testing::ScopedEnvironment;
using korvane::testing::SpawnedProcess;
namespace fs = std::filesystem;

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

std::string contents(const fs::path& file) {
    std::ifstream stream(file);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// An account that has never run Korvane: its home folder, configuration and runtime folder
// are its own and empty, and no container is named, so the default one under the home folder
// is used.
class NewAccount {
  public:
    NewAccount() {
        fs::create_directories(home());
        fs::create_directories(folder_ / "runtime");
        fs::permissions(folder_ / "runtime", fs::perms::owner_all);
    }

    fs::path home() const { return folder_ / "home"; }
    fs::path container() const { return home() / ".local/share/korvane"; }
    fs::path output(const std::string& name) const { return folder_ / name; }

  private:
    korvane::testing::TemporaryDirectory folder_;
    ScopedEnvironment home_{"HOME", home().string()};
    ScopedEnvironment container_{"KORVANE_CONTAINER", std::nullopt};
    ScopedEnvironment data_{"XDG_DATA_HOME", std::nullopt};
    ScopedEnvironment config_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", (folder_ / "runtime").string()};
    ScopedEnvironment bus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
};

bool isPrivateFolder(const fs::path& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_mode & 0777) == 0700;
}

TEST(FirstStartTest, EveryProgramMakesTheContainersFoldersAtItsStart) {
    const std::vector<std::vector<std::string>> programs = {
        {builtProgram("korvane").string()},
        {builtProgram("korvane-background").string()},
        {builtProgram("korvane-widget").string(), "--preview"},
        // Without a session bus it ends at once, after its start.
        {builtProgram("korvane-search-provider").string()},
    };
    for (const auto& arguments : programs) {
        SCOPED_TRACE(arguments.front());
        if (!fs::exists(arguments.front())) {
            ADD_FAILURE() << "not built";
            continue;
        }
        const NewAccount account;
        SpawnedProcess program(arguments, "/dev/null", account.output("program"));
        EXPECT_TRUE(waitFor([&] {
            return isPrivateFolder(account.container() / "Korvane") &&
                   isPrivateFolder(account.container() / "Logs");
        })) << program.standardError();
        program.kill(SIGTERM);
        program.wait();
    }
}

// The notebook store opens its file on its own thread while the main thread makes the
// database: on a fresh account it used to find no folder now and then, and every notebook
// of that session was lost. A few first starts, each on an account of its own.
TEST(FirstStartTest, TheApplicationsFirstStartsOnEmptyAccountsHaveTheirNotebooks) {
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        const NewAccount account;
        SpawnedProcess application({builtProgram("korvane").string()}, "/dev/null",
                                   account.output("korvane"));
        const auto address = korvane::singleInstance::currentAddress();
        ASSERT_TRUE(waitFor([&] {
            return korvane::singleInstance::sendToPrimary(address, "") ==
                   korvane::singleInstance::Delivery::acknowledged;
        })) << application.standardError();
        const fs::path storeLock = account.container() / "Korvane" / "data.store.lock";
        const fs::path log = account.container() / "Logs" / "korvane.log";
        // The store takes its lock when it loads; an unavailable store says so in the log.
        EXPECT_TRUE(waitFor(
            [&] {
                return fs::exists(storeLock) ||
                       contents(log).find("Notebooks are unavailable") != std::string::npos;
            },
            30s));
        application.kill(SIGTERM);
        const korvane::testing::StopAfter limit(60s);
        const std::stop_callback hung(limit.token(), [&application] { application.kill(SIGKILL); });
        EXPECT_EQ(application.wait(), 0) << application.standardError();

        const std::string logged = contents(log);
        EXPECT_TRUE(fs::exists(storeLock));
        EXPECT_EQ(logged.find("Notebooks are unavailable"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("failed to get count of v3 notebooks"), std::string::npos) << logged;
    }
}

}  // namespace
