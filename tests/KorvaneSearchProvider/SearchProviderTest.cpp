// korvane-search-provider as the desktop meets it: started by D-Bus activation on a private
// session bus that each test starts, and called with gdbus.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "support/HistoryRow.h"
#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* busName = "org.korvane.Korvane.SearchProvider";
constexpr const char* objectPath = "/org/korvane/Korvane/SearchProvider";
constexpr const char* shellInterface = "org.gnome.Shell.SearchProvider2";

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Waits up to `limit` for `condition`.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Whether `pid` is a running process; a process that ended counts as gone before its parent
// (the bus, which started it) reaps it.
bool running(pid_t pid) {
    const std::string stat = readTextFile("/proc/" + std::to_string(pid) + "/stat");
    const auto state = stat.rfind(") ");
    return state != std::string::npos && stat.size() > state + 2 && stat[state + 2] != 'Z';
}

// A private session bus whose service folder (in XDG_DATA_DIRS) holds the build's service file
// of the provider, its Exec line given `providerOptions`. Programs that the bus starts see a
// stub xdg-open first on PATH, which writes its arguments to openedFile().
class PrivateSessionBus {
  public:
    explicit PrivateSessionBus(const std::string& providerOptions) {
        // Another user must reach the bus socket (the refusal test).
        fs::permissions(directory_.path(), fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
        // The provider is started through a shell that writes down its process number: one
        // that ends by itself may be gone before the bus can be asked which process it was.
        std::string service = readTextFile(KORVANE_SEARCH_PROVIDER_SERVICE_FILE);
        const auto execStart = service.find("Exec=") + 5;
        const auto execLength = service.find('\n', execStart) - execStart;
        const std::string provider = service.substr(execStart, execLength) + " " + providerOptions;
        service.replace(
            execStart, execLength,
            "/bin/sh -c 'echo $$ > " + startedFile().string() + " && exec " + provider + "'");
        writeFile(directory_ / "share/dbus-1/services/org.korvane.Korvane.SearchProvider.service",
                  service);

        const fs::path stub = directory_ / "bin/xdg-open";
        writeFile(stub, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + openedFile().string() +
                            ".tmp' && mv '" + openedFile().string() + ".tmp' '" +
                            openedFile().string() + "'\n");
        fs::permissions(stub, fs::perms::owner_all);

        writeFile(directory_ / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + (directory_ / "bus").string() +
                                               R"(</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        const ScopedEnvironment dataDirs("XDG_DATA_DIRS", (directory_ / "share").string());
        const ScopedEnvironment dataHome("XDG_DATA_HOME", (directory_ / "data-home").string());
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
        const ScopedEnvironment path(
            "PATH", (directory_ / "bin").string() + ":" + std::string(std::getenv("PATH")));
        writeFile(directory_ / "stdin", "");
        daemon_.emplace(
            std::vector<std::string>{"/usr/bin/dbus-daemon",
                                     "--config-file=" + (directory_ / "bus.conf").string(),
                                     "--nofork", "--print-address=1"},
            directory_ / "stdin", directory_ / "daemon");
        std::string address;
        EXPECT_TRUE(eventually([&] {
            address = daemon_->standardOutput();
            return address.find('\n') != std::string::npos;
        })) << daemon_->standardError();
        address_.emplace("DBUS_SESSION_BUS_ADDRESS", address.substr(0, address.find('\n')));
    }

    ~PrivateSessionBus() {
        if (const auto pid = providerProcess()) {
            ::kill(*pid, SIGTERM);
            eventually([&] { return !running(*pid); }, 5s);
        }
    }

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    fs::path openedFile() const { return directory_ / "opened"; }

    // The process the bus started for the provider, if it started one.
    std::optional<pid_t> startedProcess() const {
        const std::string number = readTextFile(startedFile());
        if (number.empty()) {
            return std::nullopt;
        }
        return static_cast<pid_t>(std::stol(number));
    }

    // The process that owns the provider's name, when one does.
    std::optional<pid_t> providerProcess() const {
        const auto result =
            call({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                  "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", busName});
        const auto number = result.standardOutput.find("uint32 ");
        if (result.status != 0 || number == std::string::npos) {
            return std::nullopt;
        }
        return static_cast<pid_t>(std::stol(result.standardOutput.substr(number + 7)));
    }

    // gdbus call on this bus with `arguments` after "call --session". gdbus prints in the
    // locale's character set, and as "?" whatever that set lacks; a LANG that names a locale
    // this machine does not have leaves it ASCII, and a description's quotes would not compare.
    static ProcessResult call(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& prefix = {}) {
        std::vector<std::string> command = prefix;
        command.insert(command.end(), {"/usr/bin/gdbus", "call", "--session"});
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runProcess(command, {.environment = {{"LC_ALL", "C.UTF-8"}}});
    }

    // A method of the provider, for example "org.gnome.Shell.SearchProvider2.LaunchSearch".
    // Numbers are given with their types ("uint32 0"): gdbus reads the method's signature from
    // the provider first, but gives up after 3 s, which the start of a provider under the
    // sanitizers on a busy machine can take, and then guesses int32 for every number.
    static ProcessResult callProvider(const std::string& method,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& prefix = {}) {
        std::vector<std::string> full = {"--dest",   busName,    "--object-path",
                                         objectPath, "--method", method};
        full.insert(full.end(), arguments.begin(), arguments.end());
        return call(full, prefix);
    }

  private:
    fs::path startedFile() const { return directory_ / "started"; }

    TemporaryDirectory directory_;
    std::optional<SpawnedProcess> daemon_;
    std::optional<ScopedEnvironment> address_;
};

class SearchProviderTest : public ::testing::Test {
  protected:
    void store(const std::string& id, const std::string& command) {
        StoredRow row;
        row.id = id;
        row.cmd = command;
        insertRow(service_, row);
    }

    // What the stub xdg-open received: its argument count and arguments, one a line.
    std::string opened() {
        EXPECT_TRUE(eventually([&] { return fs::exists(bus_.openedFile()); }));
        const std::string text = readTextFile(bus_.openedFile());
        fs::remove(bus_.openedFile());
        return text;
    }

    static ProcessResult shell(const std::string& method,
                               const std::vector<std::string>& arguments) {
        return PrivateSessionBus::callProvider(std::string(shellInterface) + "." + method,
                                               arguments);
    }

    TemporaryContainer container_;
    DataService service_;
    PrivateSessionBus bus_{"--idle-timeout 60"};
};

TEST_F(SearchProviderTest, TheFirstCallStartsTheProviderAndGetsHistoryRowIds) {
    store("id-1", "git log");
    store("id-2", "ls");
    store("id-3", "git status");
    EXPECT_FALSE(bus_.providerProcess());

    const auto result = shell("GetInitialResultSet", {"['git']"});
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "(['id-3', 'id-1'],)\n");
    EXPECT_TRUE(bus_.providerProcess());

    // A subsearch searches afresh rather than narrowing the previous results.
    const auto narrower = shell("GetSubsearchResultSet", {"['id-3', 'id-1']", "['git', 'log']"});
    EXPECT_EQ(narrower.standardOutput, "(['id-1'],)\n") << narrower.standardError;
    const auto other = shell("GetSubsearchResultSet", {"['id-1']", "['ls']"});
    EXPECT_EQ(other.standardOutput, "(['id-2'],)\n") << other.standardError;
}

TEST_F(SearchProviderTest, SearchAnswersTheCommandsAndTheSentence) {
    std::string expected;
    for (int i = 0; i < 26; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        store("id-" + number, "make target" + number);
        if (i > 0) {
            expected = "'make target" + number + "'" + (expected.empty() ? "" : ", ") + expected;
        }
    }
    const auto found =
        PrivateSessionBus::callProvider("org.korvane.Korvane.Search.Search", {"make", "int64 25"});
    EXPECT_EQ(found.standardOutput,
              "([" + expected + "], 'Here are the 25 latest matching commands.')\n")
        << found.standardError;

    const auto none = PrivateSessionBus::callProvider("org.korvane.Korvane.Search.Search",
                                                      {"nothing-like-it", "int64 10"});
    EXPECT_EQ(none.standardOutput, "(@as [], 'No matching commands found.')\n")
        << none.standardError;
}

TEST_F(SearchProviderTest, ResultMetasHoldTheCommandsAsStored) {
    store("id-1", "echo '<img src=x onerror=alert(1)>'");
    store("id-2", "for f in *.txt\ndo wc -l $f\ndone");
    const auto ids = shell("GetInitialResultSet", {"@as []"});
    EXPECT_EQ(ids.standardOutput, "(['id-2', 'id-1'],)\n") << ids.standardError;

    const auto metas = shell("GetResultMetas", {"['id-1', 'id-2', 'id-unknown']"});
    EXPECT_EQ(metas.status, 0) << metas.standardError;
    EXPECT_EQ(metas.standardOutput,
              "([{'clipboardText': <\"echo '<img src=x onerror=alert(1)>'\">, 'id': <'id-1'>, "
              "'name': <\"echo '<img src=x onerror=alert(1)>'\">}, "
              "{'clipboardText': <'for f in *.txt\\ndo wc -l $f\\ndone'>, 'id': <'id-2'>, "
              "'name': <'for f in *.txt do wc -l $f done'>}],)\n");
}

TEST_F(SearchProviderTest, LaunchSearchAndActivateResultOpenKovoURLsWithXdgOpen) {
    store("id-1", "git log --oneline");
    const auto launched = shell("LaunchSearch", {"['git', 'log']", "uint32 0"});
    EXPECT_EQ(launched.status, 0) << launched.standardError;
    EXPECT_EQ(opened(), "1\nkovo:?search=git%20log\n");

    EXPECT_EQ(shell("GetInitialResultSet", {"['git']"}).standardOutput, "(['id-1'],)\n");
    const auto activated = shell("ActivateResult", {"id-1", "['git']", "uint32 0"});
    EXPECT_EQ(activated.status, 0) << activated.standardError;
    EXPECT_EQ(opened(), "1\nkovo:?search=git%20log%20--oneline\n");

    const auto unknown = shell("ActivateResult", {"id-9", "['git']", "uint32 0"});
    EXPECT_NE(unknown.status, 0);
    EXPECT_NE(unknown.standardError.find("InvalidArgs"), std::string::npos)
        << unknown.standardError;
}

TEST_F(SearchProviderTest, AnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the caller as another user";
    }
    store("id-1", "git log");
    const auto refused = PrivateSessionBus::callProvider(
        "org.korvane.Korvane.Search.Search", {"git", "int64 10"},
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.standardError.find("org.freedesktop.DBus.Error.AccessDenied: Only the "
                                         "user who runs the search provider may use it."),
              std::string::npos)
        << refused.standardError;
    EXPECT_EQ(refused.standardOutput, "");

    const auto own =
        PrivateSessionBus::callProvider("org.korvane.Korvane.Search.Search", {"git", "int64 10"});
    EXPECT_EQ(own.standardOutput, "(['git log'], 'Here is the latest matching command.')\n")
        << own.standardError;
}

TEST(SearchProvider, AFailedSearchAnswersWithTheFailuresDescription) {
    TemporaryContainer container;
    fs::create_directories(container.databasePath());
    std::string description;
    try {
        DataService service;
    } catch (const std::exception& error) {
        description = error.what();
    }
    ASSERT_FALSE(description.empty());

    PrivateSessionBus bus("--idle-timeout 60");
    for (const auto& method :
         {std::string(shellInterface) + ".GetInitialResultSet", std::string("search")}) {
        const auto result = method == "search"
                                ? PrivateSessionBus::callProvider(
                                      "org.korvane.Korvane.Search.Search", {"git", "int64 10"})
                                : PrivateSessionBus::callProvider(method, {"['git']"});
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.standardError.find("org.freedesktop.DBus.Error.Failed"), std::string::npos)
            << result.standardError;
        EXPECT_NE(result.standardError.find(description), std::string::npos)
            << result.standardError;
    }
}

TEST(SearchProvider, EndsByItselfAfterItsIdleTime) {
    TemporaryContainer container;
    PrivateSessionBus bus("--idle-timeout 1");
    const auto result =
        PrivateSessionBus::callProvider("org.korvane.Korvane.Search.Search", {"", "int64 10"});
    EXPECT_EQ(result.status, 0) << result.standardError;
    const auto pid = bus.startedProcess();
    ASSERT_TRUE(pid);
    EXPECT_TRUE(eventually([&] { return !running(*pid); }, 15s));
    EXPECT_FALSE(bus.providerProcess());
}

}  // namespace
