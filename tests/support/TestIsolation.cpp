#include "support/TestIsolation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/platform/Env.h"
#include "support/TemporaryDirectory.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// The variables that say where a program keeps its files, and where each points inside a
// home folder.
struct Place {
    const char* variable;
    const char* inHome;  // nullptr: the home itself
};
constexpr Place places[] = {
    {"HOME", nullptr},
    {"XDG_CONFIG_HOME", ".config"},
    {"XDG_DATA_HOME", ".local/share"},
    {"XDG_CACHE_HOME", ".cache"},
    {"XDG_STATE_HOME", ".local/state"},
    {"XDG_RUNTIME_DIR", "runtime"},
    {"KORVANE_CONTAINER", "container"},
};

// Points every variable of `places` into `home`, creating the folders (private, as the
// system's own runtime folder is).
std::map<std::string, std::string> settle(const fs::path& home) {
    std::map<std::string, std::string> values;
    for (const Place& place : places) {
        const fs::path folder = place.inHome != nullptr ? home / place.inHome : home;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        ::setenv(place.variable, folder.c_str(), 1);
        values.emplace(place.variable, folder.string());
    }
    return values;
}

// Every file and folder under `folder`, with what would show a write into it.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) != 0) {
            continue;
        }
        std::ostringstream state;
        state << status.st_mode << ' ' << status.st_size << ' ' << status.st_mtim.tv_sec << '.'
              << status.st_mtim.tv_nsec;
        found.emplace(fs::relative(it->path(), folder).string(), state.str());
    }
    return found;
}

// The processes this process started and has not reaped, by id, with the name of their
// program: those that ended, and those still running in this process's session (a program
// started in a session of its own, as an opener of URLs is, is meant to outlive its starter).
std::map<pid_t, std::string> children() {
    std::map<pid_t, std::string> found;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid = 0; list >> pid;) {
            std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
            const std::string stat{std::istreambuf_iterator<char>(statFile), {}};
            const auto end = stat.rfind(')');
            const auto start = stat.find('(');
            if (end == std::string::npos || start == std::string::npos) {
                continue;
            }
            // After the name: state, parent, process group, session.
            std::istringstream fields(stat.substr(end + 2));
            char state = 0;
            pid_t parent = 0;
            pid_t group = 0;
            pid_t session = 0;
            fields >> state >> parent >> group >> session;
            if (state == 'Z' || session == ::getsid(0)) {
                found.emplace(pid, stat.substr(start + 1, end - start - 1));
            }
        }
    }
    return found;
}

class PrivateEnvironmentPerTest final : public ::testing::EmptyTestEventListener {
  public:
    PrivateEnvironmentPerTest(const TemporaryDirectory& root, IsolationHooks hooks)
        : hooks_(std::move(hooks)), root_(root), programHome_(root_.path() / "home") {
        settle(programHome_);
        Env::defaultEnv().logSink().reopen();
    }

    void OnTestStart(const ::testing::TestInfo&) override {
        testFolder_ = root_.path() / ("test-" + std::to_string(++testCount_));
        expected_ = settle(testFolder_);
        Env::defaultEnv().logSink().reopen();
        programHomeBefore_ = contents(programHome_);
        childrenBefore_ = children();
        if (hooks_.beforeEachTest) {
            hooks_.beforeEachTest();
        }
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        if (hooks_.afterEachTest) {
            hooks_.afterEachTest();
        }
        checkVariables();
        checkChildren();
        checkProgramHome();
        settle(programHome_);
        Env::defaultEnv().logSink().reopen();
        std::error_code ignored;
        fs::remove_all(testFolder_, ignored);
        checkEndedTestFolders();
    }

  private:
    void checkVariables() {
        for (const auto& [variable, value] : expected_) {
            const char* now = std::getenv(variable.c_str());
            if (now == nullptr || now != value) {
                ADD_FAILURE() << "The test left " << variable << " changed (now "
                              << (now != nullptr ? now : "unset") << ", was " << value << ").";
            }
        }
    }

    // A child left behind would go on writing into the folders of the next test; it is
    // stopped and reaped here so that one leak fails one test only.
    void checkChildren() {
        // A program reaps some children on a thread of its own (an opener of URLs, which also
        // leaves the session only once it runs): such a child may still show for a moment
        // after the test ended, so only one that stays is a leak. On two processors shared
        // with every other test program under the sanitizers, that moment once outlasted two
        // seconds; a child that nobody reaps stays for good, so a longer wait costs only the
        // failing test.
        const auto left = [this] {
            auto found = children();
            std::erase_if(
                found, [this](const auto& child) { return childrenBefore_.contains(child.first); });
            return found;
        };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!left().empty() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const auto& [pid, name] : left()) {
            ADD_FAILURE() << "The test left its child process " << pid << " (" << name
                          << ") running or unreaped.";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    void checkProgramHome() {
        const auto after = contents(programHome_);
        for (const auto& [file, state] : after) {
            const auto before = programHomeBefore_.find(file);
            if (before == programHomeBefore_.end() || before->second != state) {
                ADD_FAILURE() << "The test wrote outside its own folders, into "
                              << (programHome_ / file).string() << ".";
            }
        }
    }

    // Something that kept the folder of an ended test (a singleton, a thread) has written there.
    void checkEndedTestFolders() {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root_.path(), error)) {
            if (entry.path() != programHome_) {
                std::string files;
                for (const auto& [file, state] : contents(entry.path())) {
                    files += " " + file;
                }
                ADD_FAILURE() << "Written after its test ended, into " << entry.path().string()
                              << " (a singleton or thread kept an earlier test's folder):" << files;
                fs::remove_all(entry.path(), error);
            }
        }
    }

    IsolationHooks hooks_;
    const TemporaryDirectory& root_;
    fs::path programHome_;
    fs::path testFolder_;
    int testCount_ = 0;
    std::map<std::string, std::string> expected_;
    std::map<std::string, std::string> programHomeBefore_;
    std::map<pid_t, std::string> childrenBefore_;
};

}  // namespace

void isolateEveryTest(IsolationHooks hooks) {
    // Removed when the program ends, also when it only listed its tests; gtest never destroys
    // its listeners.
    static const TemporaryDirectory root;
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new PrivateEnvironmentPerTest(root, std::move(hooks)));
}

}  // namespace korvane::testing
