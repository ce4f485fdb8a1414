// korvane-background as a process: one per container, its location check, a database it
// cannot open, its stop on SIGTERM, and two agents keeping two containers (their history and
// their notebooks) in step through one store file or through a PostgreSQL server that goes
// down in the middle of an upload.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/notebooks/NotebookTestSupport.h"
#include "KorvaneKit/notebooks/UndoManager.h"
#include "KorvaneKit/platform/AgentSyncStatus.h"
#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/platform/LoginItem.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/platform/cloud/PostgresTestServer.h"
#include "KorvaneKit/platform/cloud/StateSerialization.h"
#include "KorvaneKit/platform/cloud/postgres/ServerBackend.h"
#include "KorvaneKit/storage/HistoryStoreTestSupport.h"
#include "KorvaneKit/sync/SyncEngineKeys.h"
#include "KorvaneKit/sync/engine/Base64.h"
#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"
#include "support/ForeignWriteLock.h"
#include "support/InotifyExhaustion.h"
#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using korvane::testing::occurrences;
using korvane::testing::readTextFile;

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::SpawnedProcess;
using testing::TemporaryDirectory;

// Polls `condition` for up to `limit`; the machines running the tests are shared and slow.
bool eventually(const std::function<bool()>& condition,
                std::chrono::steady_clock::duration limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// Polls `done` for as long as `progress` keeps changing, and fails once it stood still for
// `stall`: a long upload is slow on a loaded machine, but one that stopped stands still.
bool eventuallyWhileProgressing(const std::function<bool()>& done,
                                const std::function<int64_t()>& progress,
                                std::chrono::steady_clock::duration stall = 60s) {
    auto last = progress();
    auto deadline = std::chrono::steady_clock::now() + stall;
    while (!done()) {
        if (const auto now = progress(); now != last) {
            last = now;
            deadline = std::chrono::steady_clock::now() + stall;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The end of an agent's log, which says what it did last; the whole log of a long run would
// push the failure's own text out of sight.
std::string logEnd(const SpawnedProcess& agent, size_t lines = 30) {
    const std::string text = agent.standardError();
    size_t start = text.size();
    for (size_t found = 0; found <= lines && start > 0; ++found) {
        start = text.rfind('\n', start - 1);
        if (start == std::string::npos) {
            return text;
        }
    }
    return text.substr(start + 1);
}

// One machine: a container and a configuration folder whose cloud.json names `store`.
struct Machine {
    TemporaryDirectory container;
    TemporaryDirectory config;

    fs::path database() const { return container.path() / "Korvane" / "db.sqlite"; }
    fs::path notebookStore() const { return container.path() / "Korvane" / "data.store"; }
    fs::path cloudFolder() const { return config.path() / "korvane"; }
    fs::path instanceFile() const { return agentInstanceFile(container.path()); }
    // The agent's log file: every level but debug.
    fs::path logFile() const { return container.path() / "Logs" / "korvane-background.log"; }

    void useBackend(const std::string& backend) const {
        fs::create_directories(cloudFolder());
        std::ofstream(cloudFolder() / "cloud.json") << R"({"backend": ")" << backend << R"("})";
    }

    std::map<std::string, std::optional<std::string>> environment() const {
        return {{"KORVANE_CONTAINER", container.path().string()},
                {"XDG_CONFIG_HOME", config.path().string()},
                {"KORVANE_LOG_STDERR", "1"},
                {"KORVANE_AGENT_ACTIVITY_SECONDS", "0.3"},
                {"PWD", "/home/ann/src"},
                {"LOGNAME", "ann"}};
    }

    // Starts an agent (`program`: korvane-background or a copy of it) for this machine.
    std::unique_ptr<SpawnedProcess> startAgent(const fs::path& output,
                                               const fs::path& program = agentProgram()) const {
        std::vector<std::unique_ptr<ScopedEnvironment>> scope;
        for (const auto& [name, value] : environment()) {
            scope.push_back(std::make_unique<ScopedEnvironment>(name, value));
        }
        return std::make_unique<SpawnedProcess>(std::vector<std::string>{program.string()},
                                                "/dev/null", output);
    }

    // Whether a running agent has written its process id.
    bool agentRuns() const { return !readTextFile(instanceFile()).empty(); }

    static fs::path agentProgram() { return testing::builtProgram("korvane-background"); }
};

class AgentProcessTest : public ::testing::Test {
  protected:
    TemporaryDirectory work;
};

TEST_F(AgentProcessTest, ASecondAgentOfAContainerExitsAtOnceOneOfAnotherRuns) {
    Machine a;
    Machine b;
    auto first = a.startAgent(work / "first");
    ASSERT_TRUE(eventually([&] { return a.agentRuns(); })) << first->standardError();
    const auto pid = readTextFile(a.instanceFile());

    testing::ProcessOptions options;
    options.environment = a.environment();
    const auto second = testing::runProcess({Machine::agentProgram().string()}, options);
    EXPECT_EQ(second.status, 0) << second.standardError;
    EXPECT_EQ(readTextFile(a.instanceFile()), pid);

    auto other = b.startAgent(work / "other");
    EXPECT_TRUE(eventually([&] { return b.agentRuns(); })) << other->standardError();

    for (auto* agent : {first.get(), other.get()}) {
        agent->kill(SIGTERM);
        EXPECT_EQ(agent->wait(), 0) << agent->standardError();
    }
    EXPECT_EQ(readTextFile(a.instanceFile()), "");
}

TEST_F(AgentProcessTest, TurningTheLoginItemOffStopsOnlyAnAgentWhoseEntryItRemoves) {
    Machine machine;
    auto agent = machine.startAgent(work / "agent");
    ASSERT_TRUE(eventually([&] { return machine.agentRuns(); })) << agent->standardError();
    const LoginItem item(Machine::agentProgram(), work / "autostart", machine.instanceFile());
    const auto log = [&] {
        return readTextFile(machine.container.path() / "Logs" / "korvane-background.log");
    };

    // Started by hand, without an entry: the switch did not start it and leaves it running.
    item.disable();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(machine.agentRuns());
    EXPECT_EQ(log().find("stopping on"), std::string::npos) << log();

    // With the entry the switch wrote, turning it off stops the agent through its instance
    // file, and the agent's log says who stopped it.
    fs::create_directories(item.entryPath().parent_path());
    std::ofstream(item.entryPath()) << autostart::agentEntry(Machine::agentProgram());
    item.disable();
    EXPECT_EQ(agent->wait(), 0) << agent->standardError();
    EXPECT_NE(log().find("stopping on SIGTERM from process " + std::to_string(::getpid()) + " ("),
              std::string::npos)
        << log();
}

TEST_F(AgentProcessTest, AMovedOrDeletedExecutableEndsTheAgentAtTheNextActivity) {
    const std::function<void(const fs::path&)> changes[] = {
        [](const fs::path& program) { fs::rename(program, program.string() + "-moved"); },
        [](const fs::path& program) { fs::remove(program); },
    };
    for (const auto& change : changes) {
        Machine machine;
        TemporaryDirectory folder;
        const auto program = folder / "korvane-background";
        fs::copy_file(Machine::agentProgram(), program);
        auto agent = machine.startAgent(work / "agent", program);
        ASSERT_TRUE(eventually([&] { return machine.agentRuns(); })) << agent->standardError();

        change(program);

        EXPECT_EQ(agent->wait(), 0);
        EXPECT_NE(agent->standardError().find(
                      "it seems like current version is not running anymore, terminating"),
                  std::string::npos)
            << agent->standardError();
    }
}

TEST_F(AgentProcessTest, AnyArgumentButVersionPrintsTheUsageAndStartsNothing) {
    Machine machine;
    testing::ProcessOptions options;
    options.environment = machine.environment();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"now"}, {"--version", "--help"}}) {
        SCOPED_TRACE(arguments.front());
        std::vector<std::string> command{Machine::agentProgram().string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = testing::runProcess(command, options);
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_TRUE(result.standardError.starts_with("usage: korvane-background [--version]\n"))
            << result.standardError;
        EXPECT_NE(result.standardError.find("Keeps the Korvane history"), std::string::npos);
    }
    const auto version =
        testing::runProcess({Machine::agentProgram().string(), "--version"}, options);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.standardOutput.starts_with("korvane-background " +
                                                   std::string(configuration::shortVersion) + " ("))
        << version.standardOutput;
    EXPECT_FALSE(fs::exists(machine.database()));
    EXPECT_FALSE(fs::exists(machine.notebookStore()));
}

TEST_F(AgentProcessTest, ADatabaseThatCannotBeOpenedEndsTheAgentWithStatusOne) {
    Machine machine;
    fs::create_directories(machine.database().parent_path());
    std::ofstream(machine.database()) << std::string(4096, 'x');
    testing::ProcessOptions options;
    options.environment = machine.environment();
    options.environment["KORVANE_LOG_STDERR"] = std::nullopt;

    const auto result = testing::runProcess({Machine::agentProgram().string()}, options);

    const std::string reason =
        "Cannot open the database “" + machine.database().string() + "”: file is not a database.";
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.standardError.find(reason), std::string::npos) << result.standardError;
    const auto log = readTextFile(machine.container.path() / "Logs" / "korvane-background.log");
    EXPECT_NE(log.find("fault"), std::string::npos) << log;
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    // The application learns why sync cannot go on.
    EXPECT_EQ(agentSyncStatus::read(machine.container.path()), reason);
}

// A store file that cannot be opened when the agent starts (here: its mode, as a mount not
// ready yet or a busy disk would) is tried again with growing waits until it opens; the
// reason, with the system's error number, is logged once, not again at each try nor by each
// of the agent's two cloud engines (history and notebooks). Root ignores file modes, so the
// agent runs as an unprivileged user that owns its folders and the store.
TEST_F(AgentProcessTest, AStoreUnreadableAtTheStartIsTriedAgainUntilItOpens) {
    Machine machine;
    TemporaryDirectory shared;
    const fs::path store = shared.path() / "store.sqlite";
    machine.useBackend("sqlite:" + store.string());
    std::ofstream(store).close();
    ::chmod(store.c_str(), 0);
    const uid_t nobody = 65534;
    for (const fs::path& root : {machine.container.path(), machine.config.path(), shared.path()}) {
        ASSERT_EQ(::chown(root.c_str(), nobody, nobody), 0);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            ASSERT_EQ(::chown(entry.path().c_str(), nobody, nobody), 0);
        }
    }
    std::vector<std::unique_ptr<ScopedEnvironment>> scope;
    for (const auto& [name, value] : machine.environment()) {
        scope.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }
    SpawnedProcess agent({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          Machine::agentProgram().string()},
                         "/dev/null", work / "agent");
    const std::string refused = "Permission denied";
    ASSERT_TRUE(eventually([&] {
        return agent.standardError().find(refused) != std::string::npos;
    })) << agent.standardError();
    // Past the first try again (after a second) of both engines.
    std::this_thread::sleep_for(2s);

    ::chmod(store.c_str(), 0600);
    const fs::path keys = machine.cloudFolder() / "keys";
    EXPECT_TRUE(eventually([&] { return fs::exists(keys) && !fs::is_empty(keys); }))
        << agent.standardError();
    // Once the other engine's own try again opened the store too.
    EXPECT_TRUE(eventually([&] {
        return occurrences(readTextFile(machine.logFile()), "cloud sync is on again") == 1;
    })) << agent.standardError();

    agent.kill(SIGTERM);
    EXPECT_EQ(agent.wait(), 0) << agent.standardError();
    const std::string output = agent.standardError();
    EXPECT_EQ(occurrences(output, "errno 13"), 1u) << output;
    // SQLite's own lines about each try stay out of the log file.
    const std::string kept = readTextFile(machine.logFile());
    EXPECT_EQ(occurrences(kept, "Database "), 0u) << kept;
    // Sync was never off: the store was out of reach, and tried again.
    EXPECT_EQ(occurrences(kept, "the cloud store is out of reach, trying again: "), 1u) << kept;
    EXPECT_EQ(occurrences(kept, "cloud sync is off"), 0u) << kept;
    EXPECT_EQ(occurrences(kept, "cloud sync is on again"), 1u) << kept;
}

// A cloud.json kept as a symbolic link elsewhere (as dotfile managers keep it) is followed when
// it leads to a file of the agent's own user that no one else may change; otherwise sync
// stops, saying why, until the file it leads to is mended, which the agent sees by itself.
// File owners matter, which root ignores: the agent runs as an unprivileged user.
TEST_F(AgentProcessTest, ACloudJsonKeptAsALinkIsFollowedToAPrivateFileOfTheUsersOwn) {
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        bool ownFile;
        fs::perms mode;
        const char* refusal;  // empty: followed
    };
    const Case cases[] = {
        {"the user's own private file", true, fs::perms::owner_read | fs::perms::owner_write, ""},
        {"the user's own file that others may change", true,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write,
         "others may change"},
        {"another user's file", false, fs::perms::owner_read | fs::perms::others_read,
         "a file of another user"},
    };
    for (const auto& [name, ownFile, mode, refusal] : cases) {
        SCOPED_TRACE(name);
        Machine machine;
        TemporaryDirectory shared;
        const fs::path store = shared.path() / "store.sqlite";
        machine.useBackend("sqlite:" + store.string());
        const fs::path target = shared.path() / "dotfiles" / "korvane" / "cloud.json";
        fs::create_directories(target.parent_path());
        fs::rename(machine.cloudFolder() / "cloud.json", target);
        fs::create_symlink(target, machine.cloudFolder() / "cloud.json");
        for (const fs::path& root :
             {machine.container.path(), machine.config.path(), shared.path()}) {
            ASSERT_EQ(::lchown(root.c_str(), nobody, nobody), 0);
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
            }
        }
        if (!ownFile) {
            ASSERT_EQ(::chown(target.c_str(), 0, 0), 0);
        }
        fs::permissions(target, mode);
        std::vector<std::unique_ptr<ScopedEnvironment>> scope;
        for (const auto& [variable, value] : machine.environment()) {
            scope.push_back(std::make_unique<ScopedEnvironment>(variable, value));
        }
        SpawnedProcess agent({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                              "--clear-groups", Machine::agentProgram().string()},
                             "/dev/null", work / "agent");
        const fs::path keys = machine.cloudFolder() / "keys";
        const auto synced = [&] { return fs::exists(keys) && !fs::is_empty(keys); };
        if (std::string(refusal).empty()) {
            EXPECT_TRUE(eventually(synced)) << agent.standardError();
        } else {
            ASSERT_TRUE(eventually([&] {
                return agentSyncStatus::read(machine.container.path()).value_or("").find(refusal) !=
                       std::string::npos;
            })) << agent.standardError();
            EXPECT_FALSE(synced());
            // Mended where the link leads: the agent sees it without a restart.
            ASSERT_EQ(::chown(target.c_str(), nobody, nobody), 0);
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_TRUE(eventually(synced)) << agent.standardError();
            EXPECT_TRUE(eventually(
                [&] { return !agentSyncStatus::read(machine.container.path()).has_value(); }));
        }
        agent.kill(SIGTERM);
        EXPECT_EQ(agent.wait(), 0) << agent.standardError();
        const std::string kept = readTextFile(machine.logFile());
        EXPECT_EQ(occurrences(kept, "cloud sync is off: "), std::string(refusal).empty() ? 0u : 1u)
            << kept;
        EXPECT_EQ(occurrences(kept, "cloud sync is on again"),
                  std::string(refusal).empty() ? 0u : 1u)
            << kept;
    }
}

// A cloud.json made a link while the agent runs (ln -s, as a dotfile manager does it), and
// the missing file that a link leads to made (in a folder that is there, or one made with
// it), are seen at once, as an edit of the plain file is, without a restart.
TEST_F(AgentProcessTest, LinkMadeWhileRunningAsCloudJsonOrAsItsTargetIsSeenAtOnce) {
    struct Case {
        const char* name;
        const char* target;  // inside the dotfiles folder
        bool linkFirst;      // the link is there at the start, the file it leads to is not
    };
    const Case cases[] = {
        {"cloud.json made a link", "korvane/cloud.json", false},
        {"the missing file of a link made", "korvane/cloud.json", true},
        {"the missing file of a link made with its folders", "missing/korvane/cloud.json", true},
    };
    for (const auto& [name, target, linkFirst] : cases) {
        SCOPED_TRACE(name);
        Machine machine;
        TemporaryDirectory shared;
        const fs::path store = shared.path() / "store.sqlite";
        const fs::path dotfiles = shared.path() / "dotfiles";
        fs::create_directories(dotfiles / "korvane");
        fs::create_directories(machine.cloudFolder());
        const fs::path file = dotfiles / target;
        const auto writeTarget = [&] {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << R"({"backend": "sqlite:)" << store.string() << R"("})";
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        };
        const fs::path link = machine.cloudFolder() / "cloud.json";
        if (linkFirst) {
            fs::create_symlink(file, link);
        } else {
            writeTarget();
        }
        auto agent = machine.startAgent(work / "agent");
        const std::string first = linkFirst ? "it is a symbolic link to a file that does not exist"
                                            : "no cloud store is named, sync is off";
        ASSERT_TRUE(eventually([&] {
            return occurrences(readTextFile(machine.logFile()), first) == 1;
        })) << agent->standardError();
        // The line is the first engine's; the other one looks at the set-up in its own time.
        std::this_thread::sleep_for(2s);

        if (linkFirst) {
            writeTarget();
        } else {
            fs::create_symlink(file, link);
        }
        const fs::path keys = machine.cloudFolder() / "keys";
        EXPECT_TRUE(eventually([&] { return fs::exists(keys) && !fs::is_empty(keys); }, 30s))
            << agent->standardError();
        EXPECT_TRUE(eventually([&] { return fs::exists(store); })) << agent->standardError();
        agent->kill(SIGTERM);
        EXPECT_EQ(agent->wait(), 0) << agent->standardError();
    }
}

// Addresses that cannot be a store as they are (another kind of address, a folder at the
// path of a store file) stop sync with their reason, which the application shows, as a
// missing key does: they are neither announced as the store synced through nor tried again
// as out of reach.
TEST_F(AgentProcessTest, AnAddressThatCannotBeAStoreStopsSyncWithItsReason) {
    struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> backend;  // in a private folder
        const char* reason;
    };
    const Case cases[] = {
        {"another kind of address",
         [](const fs::path&) { return std::string("mysql://ann@db.example/korvane"); },
         "is not a postgresql:// or sqlite: address"},
        {"a folder",
         [](const fs::path& folder) {
             fs::create_directory(folder / "store.sqlite");
             return "sqlite:" + (folder / "store.sqlite").string();
         },
         "store.sqlite is a folder: name a file"},
    };
    for (const auto& [name, backend, reason] : cases) {
        SCOPED_TRACE(name);
        Machine machine;
        TemporaryDirectory shared;
        machine.useBackend(backend(shared.path()));
        auto agent = machine.startAgent(work / "agent");
        ASSERT_TRUE(eventually([&] {
            return agentSyncStatus::read(machine.container.path()).value_or("").find(reason) !=
                   std::string::npos;
        })) << agent->standardError();
        // Past a few tries again of a store out of reach (1 s, 2 s).
        std::this_thread::sleep_for(4s);
        agent->kill(SIGTERM);
        EXPECT_EQ(agent->wait(), 0) << agent->standardError();
        const std::string kept = readTextFile(machine.logFile());
        EXPECT_EQ(occurrences(kept, "cloud sync is off: "), 1u) << kept;
        EXPECT_EQ(occurrences(kept, reason), 1u) << kept;
        EXPECT_EQ(occurrences(kept, "syncing through the cloud store"), 0u) << kept;
        EXPECT_EQ(occurrences(kept, "out of reach"), 0u) << kept;
        EXPECT_EQ(occurrences(kept, "mysql"), 0u) << kept;
    }
}

// While no server answers at the store's address, each try opens the store with one line,
// and the reason is logged once: not per try, not per engine, not by the connection besides.
TEST_F(AgentProcessTest, AServerThatDoesNotAnswerIsLoggedOnceAndEachTryOpensWithOneLine) {
    Machine machine;
    // Nothing listens on the discard port of this machine.
    machine.useBackend("postgresql://nobody@127.0.0.1:9/korvane");
    auto agent = machine.startAgent(work / "agent");
    const fs::path log = machine.logFile();
    const auto count = [&](const std::string& text) {
        return occurrences(readTextFile(log), text);
    };
    // The first try and the first try again, a second later.
    ASSERT_TRUE(eventually([&] { return count("Opening the store at") >= 2; }))
        << agent->standardError();
    agent->kill(SIGTERM);
    EXPECT_EQ(agent->wait(), 0) << agent->standardError();

    const std::string kept = readTextFile(log);
    std::vector<std::chrono::milliseconds> openings;
    std::istringstream lines(kept);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Opening the store at postgresql://nobody@127.0.0.1:9/korvane") !=
            std::string::npos) {
            // 2026-12-13T23:14:13.025Z: the time of day in milliseconds.
            openings.emplace_back(
                std::stoi(line.substr(11, 2)) * 3'600'000 + std::stoi(line.substr(14, 2)) * 60'000 +
                std::stoi(line.substr(17, 2)) * 1'000 + std::stoi(line.substr(20, 3)));
        }
    }
    for (size_t i = 1; i < openings.size(); ++i) {
        auto gap = openings[i] - openings[i - 1];
        if (gap < 0ms) {
            gap += 24h;  // the tries were on either side of midnight
        }
        EXPECT_GE(gap, 500ms) << kept;
    }
    EXPECT_EQ(count("cannot connect to the PostgreSQL server"), 1u) << kept;
    EXPECT_EQ(count("Cannot connect to"), 0u) << kept;
}

// The creations of one file in a folder, as they happen.
class Creations {
  public:
    Creations(const fs::path& folder, std::string name)
        : name_(std::move(name)), watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (!watch_.isOpen() || ::inotify_add_watch(watch_.get(), folder.c_str(), IN_CREATE) < 0) {
            throw std::runtime_error("cannot watch " + folder.string());
        }
    }

    // Forgets the creations seen so far.
    void forget() {
        while (next(0ms)) {
        }
    }

    // Waits up to `limit` for the next creation of the file; false when none came.
    bool next(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        alignas(inotify_event) char buffer[4096];
        while (true) {
            const ssize_t length = ::read(watch_.get(), buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == event->name) {
                    return true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            if (length > 0) {
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms && limit > 0ms) {
                return false;
            }
            pollfd readable{watch_.get(), POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(std::max(left, 0ms).count())) <= 0) {
                return false;
            }
        }
    }

  private:
    std::string name_;
    FileDescriptor watch_;
};

// Whether the store file at `store` holds an account: an agent opened it to its end.
bool holdsAnAccount(const fs::path& store) {
    sqlite3* reader = nullptr;
    int64_t accounts = 0;
    if (sqlite3_open_v2(store.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(reader, 1000);
        sqlite3_exec(
            reader, "SELECT count(*) FROM account",
            [](void* into, int, char** values, char**) {
                *static_cast<int64_t*>(into) = values[0] ? std::atoll(values[0]) : 0;
                return 0;
            },
            &accounts, nullptr);
    }
    sqlite3_close(reader);
    return accounts == 1;
}

// Whether `agent` ends within `limit` (killed when it does not).
bool endsWithin(SpawnedProcess& agent, std::chrono::steady_clock::duration limit) {
    if (eventually([&] { return !agent.isRunning(); }, limit)) {
        return true;
    }
    agent.kill(SIGKILL);
    return false;
}

// The user deletes the cloud data while the agent's two engines (history and notebooks) open
// the store file again after the last deletion, and another machine re-creates it: the file
// the opening engine holds goes away between its open and its set-up, round after round. That
// opening fails for now and is tried again; neither engine waits for the other, nor for
// itself, and the agent still stops on SIGTERM, within its bound.
TEST_F(AgentProcessTest, StoreReplacedWhileOpeningIsOpenedAgainAndTheAgentStillStops) {
    Machine machine;
    TemporaryDirectory shared;
    const fs::path store = shared.path() / "store.sqlite";
    machine.useBackend("sqlite:" + store.string());
    Creations creations(shared.path(), store.filename().string());
    auto agent = machine.startAgent(work / "agent");

    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(eventually([&] { return holdsAnAccount(store); }))
            << "round " << round << ": the store was not opened again; the agent's log ends:\n"
            << logEnd(*agent);
        creations.forget();
        fs::remove(store);
        // The first engine to open the path again creates the file: it goes at once.
        ASSERT_TRUE(creations.next(60000ms)) << "round " << round << ":\n" << logEnd(*agent);
        if (round % 2 == 0) {
            ::unlink(store.c_str());
        } else {
            const fs::path fresh = shared.path() / "fresh.sqlite";
            std::ofstream{fresh};
            fs::rename(fresh, store);
        }
    }
    ASSERT_TRUE(eventually([&] { return holdsAnAccount(store); })) << logEnd(*agent);
    // Neither engine gave up on the store: both tell the application that sync goes on.
    EXPECT_TRUE(eventually([&] {
        return agentSyncStatus::read(machine.container.path()).value_or("").empty();
    })) << agentSyncStatus::read(machine.container.path()).value_or("");

    agent->kill(SIGTERM);
    ASSERT_TRUE(endsWithin(*agent, 90s)) << "no stop on SIGTERM; the log ends:\n" << logEnd(*agent);
    EXPECT_EQ(agent->wait(), 0) << logEnd(*agent);
    const std::string kept = readTextFile(machine.logFile());
    EXPECT_EQ(occurrences(kept, "gave up waiting"), 0u) << kept;
    EXPECT_EQ(occurrences(kept, "korvane-background stopped"), 1u) << kept;
}

// Another program holds the lock under which a store at the path is set up (a stalled
// opening), so that both engines wait for it when SIGTERM comes. Their wait has a limit, but
// the agent's stop has a shorter one here: once it has passed, the agent logs what the stop
// was waiting for and ends, status 1.
TEST_F(AgentProcessTest, AStopThatOutlastsItsBoundLogsWhatItGaveUpOnAndEnds) {
    Machine machine;
    TemporaryDirectory shared;
    const fs::path store = shared.path() / "store.sqlite";
    const fs::path marker = shared.path() / "store.sqlite.changed";
    machine.useBackend("sqlite:" + store.string());
    const FileDescriptor held(::open(marker.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(held.isOpen());
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    const ScopedEnvironment bound("KORVANE_AGENT_STOP_SECONDS", "0.5");
    auto agent = machine.startAgent(work / "agent");
    ASSERT_TRUE(eventually([&] { return machine.agentRuns(); })) << agent->standardError();
    const auto pid = testing::processNumberIn(machine.instanceFile());
    ASSERT_TRUE(pid);
    // An engine waiting for the lock has the marker open; nothing else of the agent opens it
    // before the store is open.
    const auto waitsForTheLock = [&] {
        std::error_code error;
        for (const auto& entry :
             fs::directory_iterator("/proc/" + std::to_string(*pid) + "/fd", error)) {
            if (fs::read_symlink(entry.path(), error) == marker) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(eventually(waitsForTheLock)) << agent->standardError();

    agent->kill(SIGTERM);
    ASSERT_TRUE(endsWithin(*agent, 60s)) << agent->standardError();
    EXPECT_EQ(agent->wait(), 1) << agent->standardError();
    const std::string kept = readTextFile(machine.logFile());
    EXPECT_EQ(occurrences(kept, "the stop did not end within 500 ms: gave up waiting for "), 1u)
        << kept;
    EXPECT_EQ(occurrences(kept, "gave up waiting for nothing"), 0u) << kept;
}

// Two machines with their agents and one store file.
class TwoAgentsTest : public AgentProcessTest {
  protected:
    void SetUp() override { useBackend("sqlite:" + store.string()); }

    void useBackend(const std::string& name) {
        backend = name;
        a.useBackend(name);
        b.useBackend(name);
    }

    // What the user's steps to delete the cloud data do to this store.
    virtual void deleteCloudData() { fs::remove(store); }

    // A, alone, holds 13 commands and deletes 5 of them; the user deletes the cloud data and
    // resumes on A, whose deletions go before its commands into a store without a zone yet.
    // C imports the old listing and joins, then D joins new: neither ends with a deleted
    // command, and none goes up again.
    void deletionsStayDeletedWhenTheDeletingMachineResumesAlone() {
        std::string listing;
        std::string deletedList;
        for (int number = 1; number <= 13; ++number) {
            const std::string command = "make task-" + std::to_string(number);
            listing += "  " + std::to_string(number) + "  " + std::to_string(1797000000 + number) +
                       " " + command + "\n";
            if (number <= 5) {
                deletedList += (deletedList.empty() ? "'" : ", '") + command + "'";
            }
        }
        const auto importOn = [&](const Machine& machine) {
            testing::ProcessOptions options;
            options.environment = machine.environment();
            options.standardInput = listing;
            const auto imported = testing::runKovo({"import", "--shell", "bash"}, options);
            ASSERT_EQ(imported.status, 0) << imported.standardError;
        };
        const std::string live = "SELECT count(*) FROM history WHERE deleted IS NOT 1";
        const std::string deletedLive =
            "SELECT count(*) FROM history WHERE cmd IN (" + deletedList + ") AND deleted IS NOT 1";
        const std::string tombstones = "SELECT count(*) FROM history WHERE deleted = 1";
        const std::string waiting = "SELECT count(*) FROM history WHERE uploadedTimestamp IS NULL";
        ASSERT_NO_FATAL_FAILURE(importOn(a));
        agentA = a.startAgent(work / "a");
        ASSERT_TRUE(eventually([&] { return count(a, waiting) == 0; })) << logs();
        {
            testing::TestDataService service(a.database(), env);
            for (const auto& row :
                 service.execute("SELECT id FROM history WHERE cmd IN (" + deletedList + ")")
                     .rows) {
                service.deleteHistory(row.at(0).text().value());
            }
        }
        ASSERT_EQ(count(a, live), 8);
        ASSERT_TRUE(eventually([&] { return count(a, waiting) == 0; })) << logs();
        const auto before = storeAccount();
        ASSERT_TRUE(before);

        deleteCloudData();
        std::optional<cloud::CloudAccount> account;
        ASSERT_TRUE(eventually([&] {
            account = storeAccount();
            return account && account->identifier != before->identifier &&
                   fs::exists(cloud::keyFilePath(a.cloudFolder(), account->identifier));
        })) << logs();
        const std::string paused =
            "SELECT count(*) FROM settings WHERE key = "
            "'icloud.uploadsPausedByAccountChange' AND number = 1";
        ASSERT_TRUE(eventually([&] { return count(a, paused) == 1; })) << logs();
        {
            // The application's resume action.
            testing::TestDataService service(a.database(), env);
            service.saveSettingNumber("icloud.uploadsPausedByAccountChange", 0);
            service.saveSettingNumber("icloud.uploadsPausedByZoneDeletion", 0);
            service.clearAllUploadedRecords();
        }
        ASSERT_TRUE(eventually([&] { return count(a, waiting) == 0; })) << logs();

        const fs::path key = cloud::keyFilePath(a.cloudFolder(), account->identifier);
        const auto join = [&](const Machine& machine, const fs::path& output) {
            machine.useBackend(backend);
            fs::create_directories(machine.cloudFolder() / "keys");
            fs::permissions(machine.cloudFolder() / "keys", fs::perms::owner_all);
            fs::copy_file(key, machine.cloudFolder() / "keys" / key.filename());
            return machine.startAgent(output);
        };
        Machine c;
        ASSERT_NO_FATAL_FAILURE(importOn(c));
        ASSERT_EQ(count(c, deletedLive), 5);
        auto agentC = join(c, work / "c");
        EXPECT_TRUE(eventually([&] {
            return count(c, waiting) == 0 && count(c, live) == 8 && count(c, deletedLive) == 0;
        })) << logEnd(*agentC);
        Machine d;
        auto agentD = join(d, work / "d");
        EXPECT_TRUE(eventually([&] { return count(d, live) == 8 && count(d, tombstones) == 5; }))
            << logEnd(*agentD);
        EXPECT_EQ(count(d, deletedLive), 0);
        EXPECT_EQ(count(a, live), 8);
        EXPECT_EQ(count(a, deletedLive), 0);
        for (auto* agent : {&agentC, &agentD}) {
            (*agent)->kill(SIGTERM);
            EXPECT_EQ((*agent)->wait(), 0) << (*agent)->standardError();
        }
    }

    // Imports `rows` commands "echo 1" ... "echo <rows>" into A, enough for an upload that
    // takes a while.
    void importRows(int rows) const {
        std::string listing;
        for (int row = 1; row <= rows; ++row) {
            listing += "  " + std::to_string(row) + "  " + std::to_string(1700000000 + row) +
                       " echo " + std::to_string(row) + "\n";
        }
        testing::ProcessOptions options;
        options.environment = a.environment();
        options.standardInput = listing;
        const auto imported = testing::runKovo(
            {"import", "--shell", "bash", "--username", "ann", "--hostname", "box"}, options);
        ASSERT_EQ(imported.status, 0) << imported.standardError;
    }

    // Records `command` in A as the `number`th command of a session.
    void record(const std::string& command, int number = 1) const { recordOn(a, command, number); }

    // Records `command` on `machine` as the `shell` hook does, as number `number` of session
    // S1 on the host "box", started at 1700000000 + `number` - 1: two machines recording the
    // same number record the same identifier.
    static void recordOn(const Machine& machine, const std::string& command, int number,
                         const std::string& shell = "zsh") {
        testing::ProcessOptions options;
        options.environment = machine.environment();
        options.standardInput = command;
        const auto result = testing::runKovo({"record",
                                              "--shell",
                                              shell,
                                              "--session",
                                              "S1",
                                              "--number",
                                              std::to_string(number),
                                              "--start",
                                              std::to_string(1700000000 + number - 1),
                                              "--duration-ms",
                                              "10",
                                              "--exit-code",
                                              "0",
                                              "--pwd",
                                              "/a",
                                              "--to-pwd",
                                              "/a",
                                              "--username",
                                              "ann",
                                              "--hostname",
                                              "box"},
                                             options);
        ASSERT_EQ(result.status, 0) << result.standardError;
    }

    // The account of the store that cloud.json names; none while it has none or is out of
    // reach.
    std::optional<cloud::CloudAccount> storeAccount() const {
        try {
            const auto backend = cloud::readBackend(a.cloudFolder());
            return backend ? cloud::openBackendWithServers(*backend)->account() : std::nullopt;
        } catch (const cloud::CloudError&) {
            return std::nullopt;
        }
    }

    // Starts A, gives B the account's key, starts B.
    void startBoth() {
        agentA = a.startAgent(work / "a");
        ASSERT_TRUE(eventually([&] { return a.agentRuns(); })) << agentA->standardError();
        ASSERT_NO_FATAL_FAILURE(shareKey());
        agentB = b.startAgent(work / "b");
        ASSERT_TRUE(eventually([&] { return b.agentRuns(); })) << agentB->standardError();
    }

    void stopBoth() {
        for (auto* agent : {&agentA, &agentB}) {
            if (*agent) {
                (*agent)->kill(SIGTERM);
                EXPECT_EQ((*agent)->wait(), 0) << (*agent)->standardError();
                agent->reset();
            }
        }
    }

    std::string logs() const {
        return (agentA ? agentA->standardError() : "") + (agentB ? agentB->standardError() : "");
    }

    void TearDown() override { stopBoth(); }

    // The history records that the store file at the store's path holds.
    std::string storedHistoryRecords() const {
        return testing::runProcess({"/usr/bin/sqlite3", store.string(),
                                    "SELECT count(*) FROM records WHERE zone = '" +
                                        std::string(SyncEngineKeys::zoneName) +
                                        "' AND deleted = 0"})
            .standardOutput;
    }

    // The user copies the account's key, which A's engine made, to B: the key file of the
    // account the store holds. A's two engines may each write a key before one of them
    // creates the account; the other's key is removed again and belongs to no account.
    void shareKey() const {
        const auto backend = cloud::readBackend(a.cloudFolder());
        ASSERT_TRUE(backend);
        fs::path key;
        ASSERT_TRUE(eventually([&] {
            try {
                const auto account = cloud::openBackendWithServers(*backend)->account();
                if (!account) {
                    return false;
                }
                key = cloud::keyFilePath(a.cloudFolder(), account->identifier);
                return fs::exists(key);
            } catch (const cloud::CloudError&) {
                return false;
            }
        }));
        const auto copies = b.cloudFolder() / "keys";
        fs::create_directories(b.cloudFolder());
        fs::create_directory(copies, key.parent_path());
        fs::copy_file(key, copies / key.filename(), fs::copy_options::overwrite_existing);
    }

    // -1 while the database is missing or busy (an agent creating it).
    int64_t count(const Machine& machine, const std::string& sql) {
        if (!fs::exists(machine.database())) {
            return -1;
        }
        try {
            testing::TestDataService service(machine.database(), env);
            return testing::firstNumber(service, sql);
        } catch (const std::exception&) {
            return -1;
        }
    }

    // A's or B's commands, sorted.
    std::vector<std::string> commands(const Machine& machine) {
        testing::TestDataService service(machine.database(), env);
        std::vector<std::string> found;
        for (const auto& row : service.execute("SELECT cmd FROM history ORDER BY cmd").rows) {
            found.push_back(row.at(0).text().value_or(""));
        }
        return found;
    }

    TemporaryDirectory shared;
    fs::path store = shared.path() / "store.sqlite";
    // What cloud.json names.
    std::string backend;
    Machine a;
    Machine b;
    InMemoryEnv env;
    std::unique_ptr<SpawnedProcess> agentA;
    std::unique_ptr<SpawnedProcess> agentB;
};

TEST_F(TwoAgentsTest, ACommandRecordedInAReachesBAndItsDeletionRemovesIt) {
    ASSERT_NO_FATAL_FAILURE(startBoth());

    record("make test");
    EXPECT_TRUE(eventually([&] {
        return fs::exists(b.database()) &&
               count(b, "SELECT count(*) FROM history WHERE cmd = 'make test'") == 1;
    })) << logs();

    {
        testing::TestDataService service(a.database(), env);
        const auto id = service.execute("SELECT id FROM history").rows.at(0).at(0).text();
        ASSERT_TRUE(id);
        service.deleteHistory(*id);
    }
    EXPECT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE deleted IS NOT 1") == 0;
    })) << logs();
}

// A and B record one identifier (the same start second, host, session and number) before they
// ever sync: A's command reaches the store first, B's save of its own under that name finds it
// taken, and B fetches A's. B keeps its command under a derived identifier and sends it on, so
// that both machines end with both commands.
TEST_F(TwoAgentsTest, TwoCommandsRecordedUnderOneIdentifierEndOnBothMachines) {
    ASSERT_NO_FATAL_FAILURE(recordOn(a, "make install", 1));
    ASSERT_NO_FATAL_FAILURE(recordOn(b, "make clean", 1));
    const std::string live = "SELECT count(*) FROM history WHERE deleted IS NOT 1";
    const auto idOf = [&](const Machine& machine) {
        testing::TestDataService service(machine.database(), env);
        return service.execute("SELECT id FROM history").rows.at(0).at(0).text();
    };
    ASSERT_EQ(idOf(a), idOf(b)) << "one identifier on both";

    agentA = a.startAgent(work / "a");
    ASSERT_TRUE(eventually([&] {
        return count(a, "SELECT count(*) FROM history WHERE uploadedTimestamp IS NOT NULL") == 1;
    })) << agentA->standardError();
    shareKey();
    agentB = b.startAgent(work / "b");

    const std::vector<std::string> both = {"make clean", "make install"};
    EXPECT_TRUE(eventually([&] {
        return count(a, live) == 2 && count(b, live) == 2 && commands(a) == both &&
               commands(b) == both;
    })) << logs();
    // Nothing waits any more: B's moved command went up.
    EXPECT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE uploadedTimestamp IS NULL") == 0;
    }));
}

// A records one command in zsh and in bash under one identifier (the same session, number and
// second): the bash run went to a derived one. B records another command under that identifier
// and reaches the store first. A, fetching B's command, moves its zsh run along the path a
// save of it takes, past the bash run of the same command, so that all three runs end on both
// machines.
TEST_F(TwoAgentsTest, ACommandRunInTwoShellsUnderOneIdentifierKeepsBothRunsOnBothMachines) {
    ASSERT_NO_FATAL_FAILURE(recordOn(a, "echo SAMECMD", 1, "zsh"));
    ASSERT_NO_FATAL_FAILURE(recordOn(a, "echo SAMECMD", 1, "bash"));
    ASSERT_NO_FATAL_FAILURE(recordOn(b, "echo DIFFERENT", 1, "zsh"));
    ASSERT_EQ(count(a, "SELECT count(*) FROM history"), 2);
    const auto runs = [&](const Machine& machine) {
        testing::TestDataService service(machine.database(), env);
        std::vector<std::string> found;
        for (const auto& row :
             service
                 .execute("SELECT cmd || ' in ' || shell FROM history WHERE deleted IS NOT 1 "
                          "ORDER BY 1")
                 .rows) {
            found.push_back(row.at(0).text().value_or(""));
        }
        return found;
    };

    agentB = b.startAgent(work / "b");
    ASSERT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE uploadedTimestamp IS NOT NULL") == 1;
    })) << agentB->standardError();
    // B made the account: A gets its key.
    {
        std::optional<cloud::CloudAccount> account;
        ASSERT_TRUE(eventually([&] {
            account = storeAccount();
            return account.has_value();
        }));
        const auto key = cloud::keyFilePath(b.cloudFolder(), account->identifier);
        ASSERT_TRUE(eventually([&] { return fs::exists(key); }));
        fs::create_directory(a.cloudFolder() / "keys", key.parent_path());
        fs::copy_file(key, a.cloudFolder() / "keys" / key.filename(),
                      fs::copy_options::overwrite_existing);
    }
    agentA = a.startAgent(work / "a");

    const std::vector<std::string> all = {"echo DIFFERENT in zsh", "echo SAMECMD in bash",
                                          "echo SAMECMD in zsh"};
    EXPECT_TRUE(eventually([&] {
        return count(a, "SELECT count(*) FROM history WHERE uploadedTimestamp IS NULL") == 0 &&
               runs(a) == all && runs(b) == all;
    })) << ::testing::PrintToString(runs(a))
        << ::testing::PrintToString(runs(b)) << logs();
}

// With sync on, an agent that was killed (or crashed) would stay away until the next login:
// the switch, which every window that opens turns on again, starts one while none of the
// container runs, and the new agent sends what was recorded meanwhile to B.
TEST_F(TwoAgentsTest, AKilledAgentIsStartedAgainByTheSwitchAndSendsWhatWaited) {
    const LoginItem item(Machine::agentProgram(), work / "autostart", a.instanceFile());
    const auto switchOn = [&] {
        // The agent it starts inherits A's environment, and logs only to its file.
        std::vector<std::unique_ptr<ScopedEnvironment>> scope;
        for (const auto& [name, value] : a.environment()) {
            scope.push_back(std::make_unique<ScopedEnvironment>(
                name, name == "KORVANE_LOG_STDERR" ? std::nullopt : value));
        }
        item.enable();
    };
    const auto log = [&] { return readTextFile(a.logFile()); };
    switchOn();
    ASSERT_TRUE(eventually([&] { return item.agentRuns() && a.agentRuns(); })) << log();
    shareKey();
    agentB = b.startAgent(work / "b");
    ASSERT_TRUE(eventually([&] { return b.agentRuns(); })) << agentB->standardError();

    const auto killed = testing::processNumberIn(a.instanceFile());
    ASSERT_TRUE(killed);
    ::kill(*killed, SIGKILL);
    ASSERT_TRUE(eventually([&] { return !item.agentRuns(); }));
    ASSERT_NO_FATAL_FAILURE(recordOn(a, "make install", 1));
    const std::string installed = "SELECT count(*) FROM history WHERE cmd = 'make install'";

    switchOn();
    EXPECT_TRUE(eventually([&] { return count(b, installed) == 1; }))
        << log() << agentB->standardError();
    // The agent's log shows the two starts.
    const std::string kept = log();
    EXPECT_EQ(occurrences(kept, ") started\n"), 2u) << kept;

    item.disable();  // stops the agent it started
    EXPECT_TRUE(eventually([&] { return !item.agentRuns(); }));
}

// B records a command every 3 seconds, so that A downloads one every 3 seconds, each of which
// holds A's uploads back for 10 seconds: A's command still reaches B while B goes on recording.
TEST_F(TwoAgentsTest, ACommandReachesTheOtherMachineWhileThatOneKeepsRecording) {
    ASSERT_NO_FATAL_FAILURE(startBoth());
    const auto has = [&](const Machine& machine, const std::string& command) {
        return count(machine, "SELECT count(*) FROM history WHERE cmd = '" + command + "'") == 1;
    };

    int number = 100;
    ASSERT_NO_FATAL_FAILURE(recordOn(b, "echo 100", number));
    ASSERT_TRUE(eventually([&] { return has(a, "echo 100"); })) << logs();
    ASSERT_NO_FATAL_FAILURE(recordOn(a, "make release", 1));
    // Far longer than the bound of 30 seconds, on a slow machine too.
    bool arrived = false;
    while (!arrived && number < 140) {
        std::this_thread::sleep_for(3s);  // the pace of B's commands, not a wait for anything
        ++number;
        ASSERT_NO_FATAL_FAILURE(recordOn(b, "echo " + std::to_string(number), number));
        arrived = has(b, "make release");
    }
    EXPECT_TRUE(arrived) << "not in B after " << number - 100 << " more commands of B\n" << logs();
    // B's commands still reach A all the while.
    EXPECT_TRUE(eventually([&] { return has(a, "echo " + std::to_string(number)); }));
}

// The store never sees what names a record: a listing without kept start times (whose
// identifiers are derived from the commands) goes through it under keyed names only, and a
// deletion made by the library on B still reaches A's row. There it leaves a tombstone, so
// that importing the same listing again does not bring the command back to A, to the store
// or to B.
TEST_F(TwoAgentsTest, ADeletionFromBStaysDeletedWhenAImportsTheSameListingAgain) {
    const std::string secret = "psql postgresql://admin:S3cretPass@db.example.org/prod";
    // Twenty entries at one second: the moment bash read a file without start times.
    std::string listing = "    1  1797000000 " + secret +
                          "\n    2  1797000000 make deploy\n"
                          "    3  1797000000 echo unkept\n";
    for (int number = 4; number <= 20; ++number) {
        listing += "   " + std::to_string(number) + "  1797000000 echo unkept-" +
                   std::to_string(number) + "\n";
    }
    listing += "   21  1797000009 kovo import\n";
    const auto import = [&] {
        testing::ProcessOptions options;
        options.environment = a.environment();
        options.standardInput = listing;
        const auto imported = testing::runKovo({"import", "--shell", "bash"}, options);
        EXPECT_EQ(imported.status, 0) << imported.standardError;
        // Its last line; the log lines come before it.
        const std::string& output = imported.standardError;
        const size_t start = output.rfind('\n', output.size() > 1 ? output.size() - 2 : 0);
        return start == std::string::npos ? output : output.substr(start + 1);
    };
    const std::string outcome = " unreadable, 0 could not be stored\n";
    EXPECT_EQ(import(), "21 entries stored, 0 already present, 0" + outcome);
    const std::string live = "SELECT count(*) FROM history WHERE deleted IS NOT 1";

    ASSERT_NO_FATAL_FAILURE(startBoth());
    ASSERT_TRUE(eventually([&] { return count(b, live) == 21; })) << logs();

    std::vector<std::string> ids;
    {
        testing::TestDataService service(a.database(), env);
        for (const auto& row : service.execute("SELECT id FROM history").rows) {
            ids.push_back(*row.at(0).text());
        }
    }
    const std::string storeBytes = readTextFile(store) + readTextFile(store.string() + "-wal");
    EXPECT_EQ(storeBytes.find("history-"), std::string::npos);
    for (const auto& id : ids) {
        EXPECT_EQ(storeBytes.find(id), std::string::npos) << id;
    }

    {
        testing::TestDataService service(b.database(), env);
        const auto id = service.execute("SELECT id FROM history WHERE cmd = 'make deploy'")
                            .rows.at(0)
                            .at(0)
                            .text();
        ASSERT_TRUE(id);
        service.deleteHistory(*id);
    }
    const std::string deployed = "SELECT count(*) FROM history WHERE cmd = 'make deploy'";
    ASSERT_TRUE(eventually([&] { return count(a, deployed) == 0; })) << logs();
    EXPECT_EQ(count(a,
                    "SELECT count(*) FROM history WHERE deleted = 1 AND "
                    "uploadedTimestamp IS NOT NULL"),
              1);

    EXPECT_EQ(import(), "0 entries stored, 21 already present, 0" + outcome);
    // A command recorded after the import reaches B: by then anything the import queued
    // would have gone with it.
    record("echo after-the-import");
    ASSERT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE cmd = 'echo after-the-import'") == 1;
    })) << logs();
    EXPECT_EQ(count(a, deployed), 0);
    EXPECT_EQ(count(b, deployed), 0);
    EXPECT_EQ(count(a, live), 21);
    EXPECT_EQ(count(b, live), 21);
}

TEST_F(TwoAgentsTest, SigtermDuringAFirstUploadLeavesASoundDatabaseThatANewAgentFinishes) {
    constexpr int rows = 20000;
    ASSERT_NO_FATAL_FAILURE(importRows(rows));
    const std::string uploaded = "SELECT count(*) FROM history WHERE uploadedTimestamp IS NOT NULL";

    // The agent is paused while the test looks at the database, so that however slowly the
    // look goes on a loaded machine, the upload does not run on to its end meanwhile: the
    // stop comes in the upload's first part.
    // A reader of its own, which waits on no lock the paused agent may hold.
    const auto uploadStarted = [&] {
        sqlite3* reader = nullptr;
        int64_t found = 0;
        if (sqlite3_open_v2(a.database().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_exec(
                reader, uploaded.c_str(),
                [](void* into, int, char** values, char**) {
                    *static_cast<int64_t*>(into) = values[0] ? std::atoll(values[0]) : 0;
                    return 0;
                },
                &found, nullptr);
        }
        sqlite3_close(reader);
        return found > 0;
    };
    auto agent = a.startAgent(work / "first");
    ASSERT_TRUE(eventually(
        [&] {
            agent->pause();
            if (uploadStarted()) {
                return true;
            }
            agent->resume();
            // A look takes long on a loaded machine: without a run of its own between two
            // looks, the paused agent would hardly get on.
            std::this_thread::sleep_for(200ms);
            return false;
        },
        180s))
        << "the agent marked no command uploaded; its log ends:\n"
        << logEnd(*agent);
    agent->kill(SIGTERM);
    agent->resume();
    EXPECT_EQ(agent->wait(), 0) << logEnd(*agent);
    // Every command marked uploaded is counted in the log: the send that the stop ends says how
    // much it sent, and a send that ended before the stop (the pause may come between two
    // sends) said so already.
    const std::string firstLog = readTextFile(a.logFile());
    ASSERT_NE(firstLog.find("stopping on SIGTERM"), std::string::npos) << firstLog;
    const std::regex sentLine(R"(sent (\d+) commands? and 0 deletions to the cloud store)");
    int64_t logged = 0;
    for (auto line = std::sregex_iterator(firstLog.begin(), firstLog.end(), sentLine);
         line != std::sregex_iterator(); ++line) {
        logged += std::stoll((*line)[1].str());
    }
    EXPECT_EQ(logged, count(a, uploaded)) << firstLog;

    {
        testing::TestDataService service(a.database(), env);
        EXPECT_EQ(service.execute("PRAGMA integrity_check").rows.at(0).at(0).text(), "ok");
        const auto state = service.getSettingText(KorvaneSyncEngine::serializationKey);
        ASSERT_TRUE(state);
        const auto json = decodeBase64(*state);
        ASSERT_TRUE(json);
        EXPECT_NO_THROW(cloud::StateSerialization::fromJSON(*json));
    }
    EXPECT_LT(count(a, uploaded), rows) << "the upload ended before the stop";

    // Under the sanitizers on a loaded machine the rest of the upload takes minutes; the agent
    // is given as long as it goes on marking commands uploaded.
    auto next = a.startAgent(work / "next");
    EXPECT_TRUE(eventuallyWhileProgressing([&] { return count(a, uploaded) == rows; },
                                           [&, most = int64_t{-1}]() mutable {
                                               // A busy look (-1) is no step back.
                                               most = std::max(most, count(a, uploaded));
                                               return most;
                                           }))
        << "the next agent stopped uploading at " << count(a, uploaded) << " of " << rows
        << " commands; its log ends:\n"
        << logEnd(*next);
    next->kill(SIGTERM);
    EXPECT_EQ(next->wait(), 0) << logEnd(*next);
}

// Another program holds B's database's write lock for longer than B waits for it (the sqlite3
// shell in an open transaction): B cannot write the command it fetched. Its fetch fails and
// keeps its position, so that once the lock is gone a later try brings the command, without a
// restart.
TEST_F(TwoAgentsTest, ACommandFetchedWhileTheDatabaseIsLockedArrivesOnceTheLockIsGone) {
    ASSERT_NO_FATAL_FAILURE(startBoth());
    record("make test", 1);
    ASSERT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE cmd = 'make test'") == 1;
    })) << logs();
    {
        testing::ForeignWriteLock lock(b.database());
        record("echo while locked", 2);
        ASSERT_TRUE(eventually(
            [&] {
                return agentB->standardError().find("cannot save the fetched records") !=
                       std::string::npos;
            },
            180s))
            << logs();
    }
    EXPECT_TRUE(eventually(
        [&] {
            return count(b, "SELECT count(*) FROM history WHERE cmd = 'echo while locked'") == 1;
        },
        180s))
        << logs();
}

// The user deletes the cloud data by removing the store file while both agents run. Each
// agent notices that the file at the path is no longer the one it opened, says so once and
// opens the path again: nothing goes on through the removed file. The first to open it makes
// a new account and key, which the user copies to the other machine as on first use; both
// then pause their uploads as after any change of account, until the user resumes on A,
// which uploads its whole history into the new store, from where B fetches it.
TEST_F(TwoAgentsTest, AStoreFileRemovedWhileTheAgentsRunIsOpenedAgainAsANewStore) {
    ASSERT_NO_FATAL_FAILURE(startBoth());
    record("make test", 1);
    ASSERT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE cmd = 'make test'") == 1;
    })) << logs();
    const auto before = storeAccount();
    ASSERT_TRUE(before);

    fs::remove(store);
    const std::string gone = "was removed or replaced (it was file ";
    EXPECT_TRUE(eventually([&] {
        return occurrences(readTextFile(a.logFile()), gone) == 1 &&
               occurrences(readTextFile(b.logFile()), gone) == 1;
    })) << logs();
    std::optional<cloud::CloudAccount> after;
    ASSERT_TRUE(eventually([&] {
        after = storeAccount();
        return after.has_value();
    })) << logs();
    EXPECT_NE(after->identifier, before->identifier);
    record("echo after the removal", 2);

    // The user copies the new key from whichever machine made it to the other.
    bool shared = false;
    for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        const auto key = cloud::keyFilePath(from->cloudFolder(), after->identifier);
        if (!shared && fs::exists(key)) {
            fs::copy_file(key, to->cloudFolder() / "keys" / key.filename(),
                          fs::copy_options::overwrite_existing);
            shared = true;
        }
    }
    ASSERT_TRUE(shared) << logs();
    const std::string paused =
        "SELECT number FROM settings WHERE key = "
        "'icloud.uploadsPausedByAccountChange'";
    ASSERT_TRUE(eventually([&] { return count(a, paused) == 1 && count(b, paused) == 1; }))
        << logs();
    EXPECT_EQ(count(a,
                    "SELECT count(*) FROM history WHERE uploadedTimestamp IS NULL AND cmd = "
                    "'echo after the removal'"),
              1);
    EXPECT_EQ(count(b, "SELECT count(*) FROM history WHERE cmd = 'echo after the removal'"), 0);

    {
        // The application's resume action on A.
        testing::TestDataService service(a.database(), env);
        service.saveSettingNumber("icloud.uploadsPausedByAccountChange", 0);
        service.saveSettingNumber("icloud.uploadsPausedByZoneDeletion", 0);
        service.clearAllUploadedRecords();
    }
    EXPECT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE cmd = 'echo after the removal'") == 1 &&
               storedHistoryRecords() == "2\n";
    })) << storedHistoryRecords()
        << logs();
    stopBoth();
    for (const Machine* machine : {&a, &b}) {
        const std::string kept = readTextFile(machine->logFile());
        EXPECT_EQ(occurrences(kept, gone), 1u) << kept;
        EXPECT_EQ(occurrences(kept, "Database error"), 0u) << kept;
    }
}

// The user deleted a command on A, then deleted the cloud data, and resumed on both machines.
// The new store has no record whose deletion it could keep: A's deletion goes up as a record
// that stands for it. C imports the old listing and then joins: it fetches the deletion before
// it sends, and D, which joins later, never gets the command either.
TEST_F(TwoAgentsTest, DeletionsMadeBeforeTheCloudDataWasDeletedStayDeletedForMachinesJoiningLater) {
    const std::string listing =
        "    1  1797000000 make deploy\n    2  1797000001 make test\n    3  1797000002 make lint\n";
    const auto importOn = [&](const Machine& machine) {
        testing::ProcessOptions options;
        options.environment = machine.environment();
        options.standardInput = listing;
        const auto imported = testing::runKovo({"import", "--shell", "bash"}, options);
        ASSERT_EQ(imported.status, 0) << imported.standardError;
    };
    const std::string live = "SELECT count(*) FROM history WHERE deleted IS NOT 1";
    const std::string deployed =
        "SELECT count(*) FROM history WHERE cmd = 'make deploy' AND deleted IS NOT 1";
    const std::string waiting = "SELECT count(*) FROM history WHERE uploadedTimestamp IS NULL";
    ASSERT_NO_FATAL_FAILURE(importOn(a));
    ASSERT_NO_FATAL_FAILURE(startBoth());
    ASSERT_TRUE(eventually([&] { return count(b, live) == 3; })) << logs();
    {
        testing::TestDataService service(a.database(), env);
        const auto id = service.execute("SELECT id FROM history WHERE cmd = 'make deploy'")
                            .rows.at(0)
                            .at(0)
                            .text();
        ASSERT_TRUE(id);
        service.deleteHistory(*id);
    }
    ASSERT_TRUE(eventually([&] { return count(b, live) == 2; })) << logs();

    // The cloud data deleted, a new account's key copied, and sync resumed on both machines.
    fs::remove(store);
    std::optional<cloud::CloudAccount> account;
    ASSERT_TRUE(eventually([&] {
        account = storeAccount();
        return account && (fs::exists(cloud::keyFilePath(a.cloudFolder(), account->identifier)) ||
                           fs::exists(cloud::keyFilePath(b.cloudFolder(), account->identifier)));
    })) << logs();
    const fs::path key = fs::exists(cloud::keyFilePath(a.cloudFolder(), account->identifier))
                             ? cloud::keyFilePath(a.cloudFolder(), account->identifier)
                             : cloud::keyFilePath(b.cloudFolder(), account->identifier);
    const auto giveKey = [&](const Machine& machine) {
        fs::create_directories(machine.cloudFolder());
        fs::create_directories(machine.cloudFolder() / "keys");
        fs::permissions(machine.cloudFolder() / "keys", fs::perms::owner_all);
        if (!fs::exists(machine.cloudFolder() / "keys" / key.filename())) {
            fs::copy_file(key, machine.cloudFolder() / "keys" / key.filename());
        }
    };
    giveKey(a);
    giveKey(b);
    const std::string paused =
        "SELECT number FROM settings WHERE key = 'icloud.uploadsPausedByAccountChange'";
    ASSERT_TRUE(eventually([&] { return count(a, paused) == 1 && count(b, paused) == 1; }))
        << logs();
    for (const Machine* machine : {&a, &b}) {
        // The application's resume action.
        testing::TestDataService service(machine->database(), env);
        service.saveSettingNumber("icloud.uploadsPausedByAccountChange", 0);
        service.saveSettingNumber("icloud.uploadsPausedByZoneDeletion", 0);
        service.clearAllUploadedRecords();
    }
    ASSERT_TRUE(eventually([&] { return count(a, waiting) == 0 && count(b, waiting) == 0; }))
        << logs();

    Machine c;
    Machine d;
    c.useBackend("sqlite:" + store.string());
    d.useBackend("sqlite:" + store.string());
    ASSERT_NO_FATAL_FAILURE(importOn(c));
    ASSERT_EQ(count(c, deployed), 1);
    giveKey(c);
    auto agentC = c.startAgent(work / "c");
    EXPECT_TRUE(eventually([&] {
        return count(c, waiting) == 0 && count(c, live) == 2 && count(c, deployed) == 0;
    })) << agentC->standardError();
    giveKey(d);
    auto agentD = d.startAgent(work / "d");
    EXPECT_TRUE(eventually([&] {
        return count(d, live) == 2 &&
               count(d, "SELECT count(*) FROM history WHERE deleted = 1") == 1;
    })) << agentD->standardError();
    EXPECT_EQ(count(d, deployed), 0);
    for (const Machine* machine : {&a, &b}) {
        EXPECT_EQ(count(*machine, deployed), 0);
        EXPECT_EQ(count(*machine, live), 2);
    }
    for (auto* agent : {&agentC, &agentD}) {
        (*agent)->kill(SIGTERM);
        EXPECT_EQ((*agent)->wait(), 0) << (*agent)->standardError();
    }
}

TEST_F(TwoAgentsTest, DeletionsStayDeletedWhenTheDeletingMachineResumesAlone) {
    deletionsStayDeletedWhenTheDeletingMachineResumesAlone();
}

// A copy of the store moved over it (a restore) while both agents run: each agent opens the
// path again and, the account being the same, fetches the copy from its start; what is sent
// afterwards goes into the copy.
TEST_F(TwoAgentsTest, ACopyMovedOverTheStoreIsOpenedAndUsedInItsPlace) {
    ASSERT_NO_FATAL_FAILURE(startBoth());
    record("make test", 1);
    ASSERT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE cmd = 'make test'") == 1;
    })) << logs();
    const fs::path copy = shared.path() / "copy.sqlite";
    ASSERT_EQ(testing::runProcess(
                  {"/usr/bin/sqlite3", store.string(), "VACUUM INTO '" + copy.string() + "'"})
                  .status,
              0);
    ASSERT_EQ(::chmod(copy.c_str(), 0600), 0);

    fs::rename(copy, store);
    const std::string gone = "was removed or replaced (it was file ";
    EXPECT_TRUE(eventually([&] {
        return occurrences(readTextFile(a.logFile()), gone) == 1 &&
               occurrences(readTextFile(b.logFile()), gone) == 1;
    })) << logs();
    record("echo after the restore", 2);
    EXPECT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE cmd = 'echo after the restore'") == 1 &&
               storedHistoryRecords() == "2\n";
    })) << storedHistoryRecords()
        << logs();
    EXPECT_EQ(count(a, "SELECT count(*) FROM history WHERE uploadedTimestamp IS NULL"), 0);
}

// A store put back after a crash of its agent: the write-ahead log that the crash left beside
// the store belongs to the file that the copy replaced, and is set aside unapplied, so that the
// store is the copy, with its account and records; a log left beside the store itself is the
// store's own, and what it holds stays. As the README's steps do it: a backup with sqlite3,
// the cloud data deleted and uploaded again, the agent killed (-9), the copy moved over the
// store.
class BackupPutBackAfterACrashTest : public TwoAgentsTest {
  protected:
    void crashAndStartAgain(bool backupPutBack) {
        agentA = a.startAgent(work / "a");
        for (int number = 1; number <= 3; ++number) {
            record("make part-" + std::to_string(number), number);
        }
        ASSERT_TRUE(eventually([&] { return storedHistoryRecords() == "3\n"; })) << logs();
        const auto before = storeAccount();
        ASSERT_TRUE(before);
        const fs::path backup = shared.path() / "backup.sqlite";
        ASSERT_EQ(testing::runProcess(
                      {"/usr/bin/sqlite3", store.string(), ".backup '" + backup.string() + "'"})
                      .status,
                  0);
        if (backupPutBack) {
            // The cloud data deleted: another account, which gets the history once resumed.
            fs::remove(store);
            ASSERT_TRUE(eventually([&] {
                const auto after = storeAccount();
                return after && after->identifier != before->identifier;
            })) << logs();
            const std::string paused =
                "SELECT count(*) FROM settings WHERE key = "
                "'icloud.uploadsPausedByAccountChange' AND number = 1";
            ASSERT_TRUE(eventually([&] { return count(a, paused) == 1; })) << logs();
            {
                testing::TestDataService service(a.database(), env);
                service.saveSettingNumber("icloud.uploadsPausedByAccountChange", 0);
                service.saveSettingNumber("icloud.uploadsPausedByZoneDeletion", 0);
                service.clearAllUploadedRecords();
            }
            ASSERT_TRUE(eventually([&] { return storedHistoryRecords() == "3\n"; })) << logs();
        }
        const auto crashed = storeAccount();
        agentA->kill(SIGKILL);
        agentA->wait();
        agentA.reset();
        ASSERT_TRUE(fs::exists(store.string() + "-wal"));
        if (backupPutBack) {
            const fs::path restore = shared.path() / "restore.sqlite";
            fs::copy_file(backup, restore);
            fs::rename(restore, store);
        }

        agentA = a.startAgent(work / "a");
        const std::string setAside = "set aside as " + store.string() + "-wal.replaced-";
        if (backupPutBack) {
            ASSERT_TRUE(eventually([&] {
                return occurrences(readTextFile(a.logFile()), setAside) == 1;
            })) << logs();
            EXPECT_EQ(storeAccount(), before);
            size_t setAsideFiles = 0;
            for (const auto& entry : fs::directory_iterator(shared.path())) {
                setAsideFiles +=
                    entry.path().filename().string().starts_with("store.sqlite-wal.replaced-");
            }
            EXPECT_EQ(setAsideFiles, 1u);
        } else {
            ASSERT_TRUE(eventually([&] { return a.agentRuns(); })) << logs();
            EXPECT_EQ(storeAccount(), crashed);
            record("echo after the restart", 4);
            EXPECT_TRUE(eventually([&] { return storedHistoryRecords() == "4\n"; }))
                << storedHistoryRecords() << logs();
        }
        EXPECT_EQ(storedHistoryRecords(), backupPutBack ? "3\n" : "4\n") << logs();
        stopBoth();
        const std::string kept = readTextFile(a.logFile());
        EXPECT_EQ(occurrences(kept, setAside), backupPutBack ? 1u : 0u) << kept;
    }
};

TEST_F(BackupPutBackAfterACrashTest, TheStoreIsTheBackupNotTheDeadStoresLog) {
    crashAndStartAgain(true);
}

TEST_F(BackupPutBackAfterACrashTest, WithoutACopyTheStoresOwnLogIsKept) {
    crashAndStartAgain(false);
}

// A machine whose store was replaced by one of another account, whose key it lacks, stops
// ("no key file") and says what it waits for; once its own account's backup is moved back,
// it goes on by itself, without a restart, and what is recorded then goes up.
TEST_F(TwoAgentsTest, MissingKeyThenItsStoreBackSyncsAgainWithoutARestart) {
    agentA = a.startAgent(work / "a");
    record("make test", 1);
    ASSERT_TRUE(eventually([&] { return storedHistoryRecords() == "1\n"; })) << logs();
    const auto own = storeAccount();
    ASSERT_TRUE(own);
    const fs::path backup = shared.path() / "backup.sqlite";
    ASSERT_EQ(testing::runProcess(
                  {"/usr/bin/sqlite3", store.string(), ".backup '" + backup.string() + "'"})
                  .status,
              0);
    const fs::path other = shared.path() / "other.sqlite";
    fs::copy_file(backup, other);
    ASSERT_EQ(testing::runProcess({"/usr/bin/sqlite3", other.string(),
                                   "UPDATE account SET identifier = '0123-another-account'"})
                  .status,
              0);

    fs::rename(other, store);
    ASSERT_TRUE(eventually([&] {
        return agentSyncStatus::read(a.container.path()).value_or("").find("no key file ") !=
               std::string::npos;
    })) << logs();
    EXPECT_TRUE(eventually([&] {
        return occurrences(readTextFile(a.logFile()),
                           "cloud sync waits for a change of cloud.json, of the key files in " +
                               (a.cloudFolder() / "keys").string() + " or of the cloud store") == 1;
    })) << logs();

    const fs::path restore = shared.path() / "restore.sqlite";
    fs::copy_file(backup, restore);
    fs::rename(restore, store);
    EXPECT_TRUE(eventually([&] { return !agentSyncStatus::read(a.container.path()).has_value(); }))
        << logs();
    EXPECT_EQ(storeAccount(), own);
    record("echo after the backup came back", 2);
    EXPECT_TRUE(eventually([&] { return storedHistoryRecords() == "2\n"; }))
        << storedHistoryRecords() << logs();
    stopBoth();
    const std::string kept = readTextFile(a.logFile());
    EXPECT_EQ(occurrences(kept, "cloud sync is off: no key file "), 1u) << kept;
    // A store met half moved (tried again as out of reach) may add an episode of its own.
    EXPECT_GE(occurrences(kept, "cloud sync is on again"), 1u) << kept;
}

// A user whose inotify instances are all taken (editors, file managers, sync clients and Qt
// programs each hold some, and Linux allows 128 by default) still syncs: each agent looks at
// what it cannot watch (the store's folder, the cloud set-up, the notification folder) at its
// activity interval, and logs each refusal once. Both agents run as a throwaway user that owns
// their folders and the store, and whose every instance another process holds.
TEST_F(TwoAgentsTest, AgentsOfAUserWithoutInotifyInstancesStillSync) {
    const uid_t user = testing::throwawayUser();
    const auto asUser = [user](std::vector<std::string> command) {
        const std::string id = std::to_string(user);
        command.insert(command.begin(),
                       {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
        return command;
    };
    const auto giveAway = [&] {
        for (const fs::path& root : {a.container.path(), a.config.path(), b.container.path(),
                                     b.config.path(), shared.path()}) {
            testing::giveToUser(root, user);
        }
    };
    const auto startAgent = [&](const Machine& machine, const std::string& name) {
        std::vector<std::unique_ptr<ScopedEnvironment>> scope;
        for (const auto& [variable, value] : machine.environment()) {
            scope.push_back(std::make_unique<ScopedEnvironment>(variable, value));
        }
        return std::make_unique<SpawnedProcess>(asUser({Machine::agentProgram().string()}),
                                                "/dev/null", work / name);
    };
    const auto recordAsUser = [&](const Machine& machine, const std::string& command, int number) {
        testing::ProcessOptions options;
        options.environment = machine.environment();
        options.standardInput = command;
        const auto result = testing::runProcess(
            asUser({testing::builtProgram("kovo").string(), "record", "--shell", "zsh", "--session",
                    "S1", "--number", std::to_string(number), "--start",
                    std::to_string(1700000000 + number), "--exit-code", "0", "--pwd", "/a",
                    "--username", "ann", "--hostname", "box"}),
            options);
        ASSERT_EQ(result.status, 0) << result.standardError;
    };
    // Read as the user too: a file that root made beside a database would shut the agent out.
    const auto has = [&](const Machine& machine, const std::string& command) {
        return testing::runProcess(
                   asUser({"/usr/bin/sqlite3", machine.database().string(),
                           "SELECT count(*) FROM history WHERE cmd = '" + command + "'"}))
                   .standardOutput == "1\n";
    };

    giveAway();
    const testing::InotifyExhaustion exhaustion(user);
    agentA = startAgent(a, "a");
    ASSERT_TRUE(eventually([&] { return a.agentRuns(); })) << agentA->standardError();
    // The user copies the account's key to B. The store is read as the user: its folder is
    // the user's, and a store in another user's folder is not used.
    fs::path key;
    ASSERT_TRUE(eventually([&] {
        std::string account = testing::runProcess(asUser({"/usr/bin/sqlite3", store.string(),
                                                          "SELECT identifier FROM account"}))
                                  .standardOutput;
        if (account.empty()) {
            return false;
        }
        account.pop_back();
        key = cloud::keyFilePath(a.cloudFolder(), account);
        return fs::exists(key);
    })) << agentA->standardError();
    fs::create_directories(b.cloudFolder() / "keys");
    fs::copy_file(key, b.cloudFolder() / "keys" / key.filename());
    giveAway();
    agentB = startAgent(b, "b");
    ASSERT_TRUE(eventually([&] { return b.agentRuns(); })) << agentB->standardError();

    ASSERT_NO_FATAL_FAILURE(recordAsUser(a, "make test", 1));
    EXPECT_TRUE(eventually([&] { return has(b, "make test"); })) << logs();
    ASSERT_NO_FATAL_FAILURE(recordAsUser(b, "make install", 2));
    EXPECT_TRUE(eventually([&] { return has(a, "make install"); })) << logs();

    stopBoth();
    for (const Machine* machine : {&a, &b}) {
        const std::string kept = readTextFile(machine->logFile());
        const std::string refused =
            "cannot watch " + (machine->container.path() / "notify").string() +
            " for changes: Too many open files; looking every 0.3 s instead";
        EXPECT_EQ(occurrences(kept, refused), 1u) << kept;
    }
}

// The notebooks of two machines: the application's store of each, opened in this process as
// the application opens it (its notifications go to that machine's container).
class TwoAgentsNotebooksTest : public TwoAgentsTest {
  protected:
    // A value of the first column of `sql` on the machine's notebook store; none while the
    // file is missing or busy. Read without the store's lock, as the agent reads it.
    std::optional<DatabaseValue> value(const Machine& machine, const std::string& sql) {
        if (!fs::exists(machine.notebookStore())) {
            return std::nullopt;
        }
        try {
            Database database(machine.notebookStore(), false, env);
            database.openDatabase();
            const auto result = database.execute(sql);
            database.closeDatabase();
            if (result.rows.empty()) {
                return DatabaseValue();
            }
            return result.rows[0][0];
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    int64_t number(const Machine& machine, const std::string& sql) {
        const auto found = value(machine, sql);
        return found ? found->number().value_or(-1) : -1;
    }
    std::string text(const Machine& machine, const std::string& sql) {
        const auto found = value(machine, sql);
        return found ? found->text().value_or("") : "";
    }

    // Runs `change` on the machine's store as the application would, and saves it.
    void edit(const Machine& machine, const std::function<void(NotebookStore&)>& change) {
        ScopedEnvironment scope("KORVANE_CONTAINER", machine.container.path().string());
        testing::OwnerQueue queue;
        auto store = testing::openStore(machine.notebookStore(), queue);
        ASSERT_EQ(store->state(), NotebookStore::State::available) << store->unavailableMessage();
        change(*store);
        ASSERT_EQ(testing::saveAndWait(*store, queue), std::nullopt);
    }
};

TEST_F(TwoAgentsNotebooksTest, NotebooksTravelBothWaysAndAnOpenWindowShowsTheChange) {
    ASSERT_NO_FATAL_FAILURE(startBoth());
    testing::NotebookFixture made;
    ASSERT_NO_FATAL_FAILURE(
        edit(a, [&](NotebookStore& store) { made = testing::NotebookFixture::insert(store); }));
    const auto quoted = [](const std::shared_ptr<ModelObject>& object) {
        return "'" + object->id() + "'";
    };

    // A's folder, notebooks, rows and placeholders reach B.
    EXPECT_TRUE(eventually([&] {
        return number(b, "SELECT count(*) FROM NotebookRow WHERE notebook = " +
                             quoted(made.deploy)) == 4 &&
               number(b, "SELECT count(*) FROM Placeholder") == 2 &&
               number(b, "SELECT count(*) FROM Notebook") == 6;
    })) << logs();
    EXPECT_EQ(text(b, "SELECT folder FROM Notebook WHERE id = " + quoted(made.deploy)),
              made.ops->id());
    EXPECT_EQ(text(b, "SELECT name FROM Folder"), "Ops");
    EXPECT_EQ(text(b, "SELECT value FROM Placeholder WHERE id = " + quoted(made.spacedHost)),
              "example");

    // B's window stays open from here on and reloads what its agent writes.
    ScopedEnvironment inB("KORVANE_CONTAINER", b.container.path().string());
    testing::OwnerQueue queue;
    auto window = testing::openStore(b.notebookStore(), queue);
    auto fetched = std::make_shared<ProcessNotification::Stream>(
        ProcessNotification::notifications(ProcessNotification::notebooksFetched()));
    std::jthread listener([&, fetched](const std::stop_token& stop) {
        while (fetched->next(stop)) {
            queue.post()([&] { window->reload(); });
        }
    });

    // An edit, a reorder, a move to Recently Deleted and a deletion for good in B reach A.
    window->performChange([&] {
        window->object<NotebookRow>(made.note->id())->setText("Check **production** first");
        window->object<NotebookRow>(made.note->id())->setItemOrder(2);
        window->object<NotebookRow>(made.link->id())->setItemOrder(0);
        window->object<Notebook>(made.alpha->id())->moveToTrashOrDelete(*window);
        const auto gone = window->object<Notebook>(made.notebook9->id());
        gone->moveToTrashOrDelete(*window);
        gone->moveToTrashOrDelete(*window);
    });
    ASSERT_EQ(testing::saveAndWait(*window, queue), std::nullopt);
    EXPECT_TRUE(eventually([&] {
        return text(a, "SELECT text FROM NotebookRow WHERE id = " + quoted(made.note)) ==
                   "Check **production** first" &&
               number(a, "SELECT itemOrder FROM NotebookRow WHERE id = " + quoted(made.link)) ==
                   0 &&
               number(a, "SELECT trashed FROM Notebook WHERE id = " + quoted(made.alpha)) == 1 &&
               number(a, "SELECT count(*) FROM Notebook WHERE id = " + quoted(made.notebook9)) == 0;
    })) << logs();

    // A change from A shows in B's open window.
    ASSERT_NO_FATAL_FAILURE(edit(a, [&](NotebookStore& store) {
        store.object<Notebook>(made.backups->id())->setName("Backups from A");
    }));
    const auto backups = window->object<Notebook>(made.backups->id());
    ASSERT_NE(backups, nullptr);
    EXPECT_TRUE(eventually([&] {
        queue.runUntil([] { return false; }, 50ms);
        return backups->name() == "Backups from A";
    })) << logs();
    listener.request_stop();
    listener.join();

    // The cloud store's files hold none of the names or texts in the clear.
    for (const auto& file : {store, fs::path(store.string() + "-wal")}) {
        const std::string bytes = readTextFile(file);
        for (const char* secret : {"Deploy", "Backups", "staging", "production", "example.com",
                                   "ssh {{host}}", "Old stuff", "notebook 9"}) {
            EXPECT_EQ(bytes.find(secret), std::string::npos) << file << ": " << secret;
        }
    }
}

TEST_F(TwoAgentsNotebooksTest, EditsMadeApartEndWithTheLaterTextOnBothMachines) {
    ASSERT_NO_FATAL_FAILURE(startBoth());
    std::string rowId;
    ASSERT_NO_FATAL_FAILURE(edit(a, [&](NotebookStore& store) {
        auto notebook = std::make_shared<Notebook>("Deploy");
        store.insert(notebook);
        appendCommandRows({"make"}, notebook, store);
        rowId = notebook->rows().front()->id();
    }));
    const std::string textOf = "SELECT text FROM NotebookRow WHERE id = '" + rowId + "'";
    ASSERT_TRUE(eventually([&] { return text(b, textOf) == "make"; })) << logs();
    stopBoth();

    ASSERT_NO_FATAL_FAILURE(edit(a, [&](NotebookStore& store) {
        store.object<NotebookRow>(rowId)->setText("make from A");
    }));
    // B's edit is the later one.
    std::this_thread::sleep_for(50ms);
    ASSERT_NO_FATAL_FAILURE(edit(b, [&](NotebookStore& store) {
        store.object<NotebookRow>(rowId)->setText("make from B");
    }));
    agentA = a.startAgent(work / "a2");
    agentB = b.startAgent(work / "b2");

    EXPECT_TRUE(eventually([&] {
        return text(a, textOf) == "make from B" && text(b, textOf) == "make from B" &&
               number(a, "SELECT count(*) FROM CloudChange") == 0 &&
               number(b, "SELECT count(*) FROM CloudChange") == 0;
    })) << text(a, textOf)
        << " / " << text(b, textOf) << "\n"
        << logs();
}

// "New Notebook" undone on A after B added rows to the notebook: the notebook stays, with B's
// rows, on both machines and in A's open window.
TEST_F(TwoAgentsNotebooksTest, UndoingNewNotebookAfterAnotherMachineAddedRowsKeepsThoseRows) {
    ASSERT_NO_FATAL_FAILURE(startBoth());
    ScopedEnvironment inA("KORVANE_CONTAINER", a.container.path().string());
    testing::OwnerQueue queue;
    auto window = testing::openStore(a.notebookStore(), queue);
    const auto undo = std::make_shared<UndoManager>();
    window->setUndoManager(undo);
    auto created = std::make_shared<Notebook>("Untitled");
    window->performChange([&] { window->insert(created); });
    ASSERT_EQ(testing::saveAndWait(*window, queue), std::nullopt);
    const std::string id = "'" + created->id() + "'";
    const std::string notebooks = "SELECT count(*) FROM Notebook WHERE id = " + id;
    const std::string rows = "SELECT count(*) FROM NotebookRow WHERE notebook = " + id;
    ASSERT_TRUE(eventually([&] { return number(b, notebooks) == 1; })) << logs();

    ASSERT_NO_FATAL_FAILURE(edit(b, [&](NotebookStore& store) {
        appendCommandRows({"make", "make install"}, store.object<Notebook>(created->id()), store);
    }));
    ASSERT_TRUE(eventually([&] { return number(a, rows) == 2; })) << logs();
    const auto reload = [&] {
        bool reloaded = false;
        window->reload([&] { reloaded = true; });
        return queue.runUntil([&] { return reloaded; });
    };
    ASSERT_TRUE(reload());
    ASSERT_EQ(created->rows().size(), 2u);

    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    ASSERT_TRUE(created->isDeleted());
    ASSERT_EQ(testing::saveAndWait(*window, queue), std::nullopt);

    EXPECT_TRUE(eventually([&] {
        for (const auto* machine : {&a, &b}) {
            if (number(*machine, notebooks) != 1 || number(*machine, rows) != 2 ||
                number(*machine, "SELECT count(*) FROM CloudChange") != 0) {
                return false;
            }
        }
        return true;
    })) << logs();
    EXPECT_TRUE(eventually([&] {
        const auto shown = reload() ? window->object<Notebook>(created->id()) : nullptr;
        return shown && shown->visibleRows().size() == 2;
    })) << logs();
}

TEST_F(TwoAgentsNotebooksTest, ChangesSavedWhileTheAgentWasStoppedOrKilledAreUploadedLater) {
    agentA = a.startAgent(work / "a");
    ASSERT_TRUE(eventually([&] { return a.agentRuns(); })) << agentA->standardError();
    ASSERT_NO_FATAL_FAILURE(shareKey());
    stopBoth();

    // Saved while no agent runs: enough rows for an upload that takes a while.
    constexpr int rows = 20000;
    ASSERT_NO_FATAL_FAILURE(edit(a, [&](NotebookStore& store) {
        auto notebook = std::make_shared<Notebook>("Many");
        store.insert(notebook);
        std::vector<std::string> texts;
        for (int i = 0; i < rows; ++i) {
            texts.push_back("echo " + std::to_string(i));
        }
        appendCommandRows(texts, notebook, store);
    }));
    const std::string waiting = "SELECT count(*) FROM CloudChange";
    ASSERT_EQ(number(a, waiting), rows + 1);

    agentA = a.startAgent(work / "a2");
    ASSERT_TRUE(eventually([&] { return number(a, waiting) < rows + 1; })) << logs();
    agentA->kill(SIGKILL);
    agentA->wait();
    agentA.reset();
    EXPECT_GT(number(a, waiting), 0) << "the upload ended before the kill";

    agentA = a.startAgent(work / "a3");
    agentB = b.startAgent(work / "b");
    // On a loaded machine the upload of 20,000 rows takes minutes; it fails once it stands
    // still.
    EXPECT_TRUE(eventuallyWhileProgressing(
        [&] {
            return number(a, waiting) == 0 && number(b, "SELECT count(*) FROM NotebookRow") == rows;
        },
        [&] { return number(b, "SELECT count(*) FROM NotebookRow") - number(a, waiting); }))
        << number(a, waiting) << " waiting in A, B holds "
        << number(b, "SELECT count(*) FROM NotebookRow") << "\n"
        << logs();
}

// Two machines with their agents and a PostgreSQL server.
class TwoAgentsOnAServerTest : public TwoAgentsTest {
  protected:
    void SetUp() override {
        server = testing::PostgresTestServer::shared();
        if (!server) {
            GTEST_SKIP() << testing::PostgresTestServer::skipReason();
        }
        database = server->createDatabase();
        useBackend(server->uri(database));
    }

    // The README's steps for a PostgreSQL store: the database dropped and made again, empty.
    void deleteCloudData() override {
        server->execute("postgres", "DROP DATABASE " + database + " WITH (FORCE)");
        server->execute("postgres", "CREATE DATABASE " + database);
    }

    testing::PostgresTestServer* server = nullptr;
    std::string database;
};

// The store's database dropped and created again, empty, while both agents run (its
// connections ended by the drop). Each agent's next request finds the store's tables gone, or
// set up again by the other with another account: it says so once and opens the store again,
// which sets its tables up as on first use; as after a removed store file, the first makes a
// new account, and nothing recorded meanwhile is marked sent until the user resumes.
TEST_F(TwoAgentsOnAServerTest, ADatabaseDroppedAndCreatedAgainIsSetUpAgainAsANewStore) {
    ASSERT_NO_FATAL_FAILURE(startBoth());
    record("make test", 1);
    ASSERT_TRUE(eventually([&] {
        return count(b, "SELECT count(*) FROM history WHERE cmd = 'make test'") == 1;
    })) << logs();
    const auto before = storeAccount();
    ASSERT_TRUE(before);

    server->execute("postgres", "DROP DATABASE " + database + " WITH (FORCE)");
    server->execute("postgres", "CREATE DATABASE " + database);
    record("echo after the reset", 2);
    std::optional<cloud::CloudAccount> after;
    ASSERT_TRUE(eventually([&] {
        after = storeAccount();
        return after.has_value();
    })) << logs();
    EXPECT_NE(after->identifier, before->identifier);
    // The tables missing, or set up again by the other machine with its new account.
    const std::string gone = "; opening the cloud store again";
    EXPECT_TRUE(eventually([&] {
        return occurrences(readTextFile(a.logFile()), gone) == 1 &&
               occurrences(readTextFile(b.logFile()), gone) == 1;
    })) << logs();
    const std::string paused =
        "SELECT count(*) FROM settings WHERE key = "
        "'icloud.uploadsPausedByAccountChange' AND number = 1";
    EXPECT_TRUE(eventually([&] { return count(a, paused) == 1 || count(b, paused) == 1; }))
        << logs();
    EXPECT_EQ(count(a,
                    "SELECT count(*) FROM history WHERE uploadedTimestamp IS NULL AND cmd = "
                    "'echo after the reset'"),
              1);
    stopBoth();
    for (const Machine* machine : {&a, &b}) {
        const std::string kept = readTextFile(machine->logFile());
        EXPECT_EQ(occurrences(kept, gone), 1u) << kept;
        EXPECT_EQ(occurrences(kept, "<private>"), 0u) << kept;
        EXPECT_EQ(occurrences(kept, "Lost the connection that listens for changes"), 1u) << kept;
    }
}

TEST_F(TwoAgentsOnAServerTest, DeletionsStayDeletedWhenTheDeletingMachineResumesAlone) {
    deletionsStayDeletedWhenTheDeletingMachineResumesAlone();
}

TEST_F(TwoAgentsOnAServerTest, AServerStoppedDuringAnUploadLosesAndDuplicatesNothingOnceBack) {
    constexpr int rows = 20000;
    ASSERT_NO_FATAL_FAILURE(importRows(rows));
    const std::string uploaded = "SELECT count(*) FROM history WHERE uploadedTimestamp IS NOT NULL";
    const std::string all = "SELECT count(*) FROM history";
    ASSERT_NO_FATAL_FAILURE(startBoth());

    ASSERT_TRUE(eventually([&] { return count(a, uploaded) > 0; })) << agentA->standardError();
    server->stop();
    EXPECT_LT(count(a, uploaded), rows) << "the upload ended before the stop";
    // Both agents meet the stopped server (their activity check runs every 0.3 s) before it is
    // back; this only makes the outage long enough to be noticed, nothing is timed.
    std::this_thread::sleep_for(1s);
    server->start();

    constexpr auto generous = 240s;
    // Under the sanitizers on a loaded machine this takes minutes: it fails once nothing moves.
    EXPECT_TRUE(eventuallyWhileProgressing(
        [&] { return count(a, uploaded) == rows && count(b, all) >= rows; },
        [&, most = std::pair<int64_t, int64_t>{-1, -1}]() mutable {
            // A busy look (-1) is no step back.
            most = {std::max(most.first, count(a, uploaded)), std::max(most.second, count(b, all))};
            return most.first + most.second;
        }))
        << "A uploaded " << count(a, uploaded) << ", B holds " << count(b, all) << "\n"
        << logs();
    // A command recorded after everything else went up: once B holds it, no part of the
    // earlier upload can still be on its way to B.
    record("echo after the restart");
    EXPECT_TRUE(eventually(
        [&] {
            return count(b, "SELECT count(*) FROM history WHERE cmd = 'echo after the restart'") ==
                   1;
        },
        generous))
        << logs();

    // A marks a command sent once the server has confirmed it, which may come a moment after B
    // fetched it.
    EXPECT_TRUE(eventually([&] { return count(a, uploaded) == rows + 1; }, generous))
        << "A marked " << count(a, uploaded) << " sent";
    const auto sent = commands(a);
    EXPECT_EQ(sent.size(), static_cast<size_t>(rows + 1));
    const auto received = commands(b);
    EXPECT_EQ(received.size(), sent.size()) << "lost or duplicated rows in B";
    EXPECT_TRUE(received == sent) << "B's commands differ from A's";
}

}  // namespace
}  // namespace korvane
