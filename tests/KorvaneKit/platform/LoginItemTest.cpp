/*
 * Drives LoginItem against a copy of the stub agent placed at a path full of characters that need
 * quoting. The stub appends "started " and "stopped" lines to stub-agent.log in the container and
 * is found through the instance file, which holds its process number. Each test sets up an
 * autostart entry by calling LoginItem or by writing one by hand. It then checks status(), what
 * enable, allow and disable write or remove, and how many times the stub started or stopped. The
 * fixture's destructor disables the item and ends any stub still running, so tests do not leak
 * agents into each other. The last test checks that the Exec quoting used in entries reads back to
 * the same path.
 */
#include "KorvaneKit/platform/LoginItem.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using namespace korvane;
using korvane::testing::readTextFile;
using korvane::testing::TemporaryContainer;

namespace {

// Counts only matches that begin a line, at offset 0 or right after a newline. Searching again
// from at + 1 keeps a match from being counted twice. For "started 1\nxstarted 2\nstarted 3" the
// result is 2.
size_t countLines(const std::string& text, const std::string& prefix) {
    size_t count = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        if (at == 0 || text[at - 1] == '\n') {
            ++count;
        }
    }
    return count;
}

// A copy of the stub agent at a path holding a blank, "$", a double quote, a backslash and
// "%", an autostart folder and the agent's instance file, all in a temporary container.
class LoginItemTest : public ::testing::Test {
  protected:
    // The item gets the same instance file that instanceFile() computes, so the test and LoginItem
    // look at one process number. The stub is copied in before any test body runs, because enable
    // fails without it.
    LoginItemTest()
        : agent_(container_.path() / "Agent dir $HOME \"q\" back\\slash 100%" /
                 "korvane-background"),
          autostart_(container_.path() / "config" / "autostart"),
          item_(agent_, autostart_, agentInstanceFile(container_.path())) {
        std::filesystem::create_directories(agent_.parent_path());
        std::filesystem::copy_file(korvane::testing::builtProgram("KorvaneStubAgent"), agent_);
    }

    ~LoginItemTest() override {
        // No stub outlives its test, an entry-less one (started by hand) included.
        try {
            // Errors are swallowed because a destructor must not throw, and cleanup should go on
            // to the kill below.
            item_.disable();
        } catch (...) {
        }
        // Only a process that still runs the stub: the number may have been reused.
        std::error_code error;
        // The error_code overloads keep a process that has already gone from throwing out of the
        // destructor.
        const auto pid = korvane::testing::processNumberIn(instanceFile());
        if (pid && std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe", error) ==
                       std::filesystem::canonical(agent_, error)) {
            ::kill(*pid, SIGTERM);
        }
    }

    // The file is read fresh on each call, so counts reflect what the stub has written so far.
    std::string log() const { return readTextFile(container_.path() / "stub-agent.log"); }
    size_t startedCount() const { return countLines(log(), "started "); }

    // Waits (up to 10 s) until the stub has written `line` `count` times in all.
    bool waitForLog(const std::string& line, size_t count) const {
        // 1000 rounds of 10 ms give the 10 s bound. For "started " the instance file must also
        // name a process, so a caller waits until the stub has recorded itself, not only logged.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (countLines(log(), line) >= count &&
                (line != "started " || korvane::testing::processNumberIn(instanceFile()))) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::filesystem::path instanceFile() const { return agentInstanceFile(container_.path()); }

    // The folder is created first because nothing else may have made it. Any existing entry at
    // that path is overwritten.
    void writeEntry(const std::string& text) const {
        std::filesystem::create_directories(autostart_);
        std::ofstream(item_.entryPath()) << text;
    }

    // container_ is declared first, so it is built before agent_ and item_ use its path and
    // destroyed after them.
    TemporaryContainer container_;
    std::filesystem::path agent_;
    std::filesystem::path autostart_;
    LoginItem item_;
};

}  // namespace

TEST_F(LoginItemTest, EnableWritesAValidEntryAndStartsTheAgentOnce) {
    EXPECT_EQ(item_.status(), LoginItem::Status::notRegistered);
    item_.enable();
    EXPECT_EQ(item_.status(), LoginItem::Status::enabled);
    struct stat info {};
    ASSERT_EQ(::stat(item_.entryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(item_.entryPath().filename(), "org.korvane.KorvaneBackground.desktop");

    const auto validation = korvane::testing::runProcess(
        {"/usr/bin/desktop-file-validate", item_.entryPath().string()});
    EXPECT_EQ(validation.status, 0) << validation.standardOutput << validation.standardError;
    // The parsed Exec path must equal agent_, including the blank, "$", quote, backslash and "%".
    EXPECT_EQ(autostart::readEntry(readTextFile(item_.entryPath())).program, agent_);

    ASSERT_TRUE(waitForLog("started ", 1));
    item_.enable();  // already enabled: nothing written, nothing started
    // The pause gives a wrongly started second stub time to log before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(startedCount(), 1u);

    item_.disable();
    EXPECT_FALSE(std::filesystem::exists(item_.entryPath()));
    EXPECT_EQ(item_.status(), LoginItem::Status::notRegistered);
    EXPECT_TRUE(waitForLog("stopped", 1)) << log();
}

// An agent that ended (killed, crashed) while its entry stays would not come back before the
// next login: enabling starts one, and logs it, while none of the container runs.
TEST_F(LoginItemTest, EnableStartsTheAgentAgainWhenItsEntryIsThereAndNoneRuns) {
    item_.enable();
    ASSERT_TRUE(waitForLog("started ", 1));
    ASSERT_TRUE(item_.agentRuns());
    const auto agent = korvane::testing::processNumberIn(instanceFile());
    ASSERT_TRUE(agent);
    ::kill(*agent, SIGKILL);
    for (int attempt = 0; attempt < 1000 && item_.agentRuns(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(item_.agentRuns()) << "the killed stub still seen running";
    // The entry is untouched, so the status stays enabled even though nothing runs.
    ASSERT_EQ(item_.status(), LoginItem::Status::enabled);

    item_.enable();
    ASSERT_TRUE(waitForLog("started ", 2)) << log();
    std::string logged;
    // The notice comes from LoginItem through the program's own logger, so the files of that
    // logger are searched rather than the stub's log.
    for (const auto& file : Logger::logFiles()) {
        logged += readTextFile(file);
    }
    EXPECT_NE(logged.find(" no background agent of this container is running, starting one\n"),
              std::string::npos)
        << logged;

    item_.enable();  // one runs: nothing started
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(startedCount(), 2u);
}

TEST_F(LoginItemTest, MovedAgentIsStatusThreeAndEnableRewritesTheEntry) {
    // The entry names a path other than agent_, which status() reports as notFound. enable then
    // replaces it and starts the stub.
    writeEntry(autostart::agentEntry(container_.path() / "old place" / "korvane-background"));
    EXPECT_EQ(item_.status(), LoginItem::Status::notFound);
    item_.enable();
    EXPECT_EQ(item_.status(), LoginItem::Status::enabled);
    EXPECT_TRUE(waitForLog("started ", 1));
}

TEST_F(LoginItemTest, DisabledEntryIsStatusTwoAndEnableLeavesIt) {
    for (const std::string disabling : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        SCOPED_TRACE(disabling);
        std::string entry = autostart::agentEntry(agent_);
        // Each round swaps the enabling line for one disabling line. enable must leave that text
        // byte for byte, and no stub may start in either round.
        entry.replace(entry.find("X-GNOME-Autostart-enabled=true\n"),
                      std::string("X-GNOME-Autostart-enabled=true\n").size(), disabling);
        writeEntry(entry);
        EXPECT_EQ(item_.status(), LoginItem::Status::requiresApproval);
        item_.enable();
        EXPECT_EQ(readTextFile(item_.entryPath()), entry);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(startedCount(), 0u);
}

TEST_F(LoginItemTest, AllowTurnsADisabledEntryOnAndStartsTheAgent) {
    item_.allow();  // no entry: nothing written
    EXPECT_EQ(item_.status(), LoginItem::Status::notRegistered);
    // Both disabling keys are appended after the enabling line. allow must drop Hidden and leave
    // only the enabled value true.
    writeEntry(autostart::agentEntry(agent_) + "Hidden=true\nX-GNOME-Autostart-enabled=false\n");
    ASSERT_EQ(item_.status(), LoginItem::Status::requiresApproval);
    item_.allow();
    EXPECT_EQ(item_.status(), LoginItem::Status::enabled);
    const std::string text = readTextFile(item_.entryPath());
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos);
    ASSERT_TRUE(waitForLog("started ", 1));
    item_.allow();  // enabled already: nothing started again
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(startedCount(), 1u);
}

TEST_F(LoginItemTest, DisableRemovesTheEntryInEveryStateAndStopsTheAgent) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"enabled", [&] { item_.enable(); }},
        {"disabled by the desktop",
         [&] {
             item_.enable();
             writeEntry(autostart::agentEntry(agent_) + "Hidden=true\n");
         }},
        {"stale",
         [&] {
             item_.enable();
             writeEntry(autostart::agentEntry("/nowhere/korvane-background"));
         }},
    };
    // The stub log accumulates over the cases, so the expected totals of "started " and "stopped"
    // grow by one each round.
    size_t round = 0;
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        ++round;
        arrange();
        ASSERT_TRUE(waitForLog("started ", round));
        item_.disable();
        EXPECT_FALSE(std::filesystem::exists(item_.entryPath()));
        EXPECT_TRUE(waitForLog("stopped", round)) << log();
        // Removing the instance file makes the next wait need the new stub's process number
        // instead of accepting the previous one.
        std::filesystem::remove(instanceFile());
    }
}

TEST_F(LoginItemTest, DisableLeavesAnAgentStartedByHandRunning) {
    // A stub run directly, with no entry behind it. disable must not stop it, and it still exits
    // with status 0 on SIGTERM afterwards.
    korvane::testing::SpawnedProcess byHand({agent_.string()}, "/dev/null",
                                            container_.path() / "by-hand");
    ASSERT_TRUE(waitForLog("started ", 1));
    item_.disable();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(countLines(log(), "stopped"), 0u) << log();
    byHand.kill(SIGTERM);
    EXPECT_EQ(byHand.wait(), 0);
}

TEST_F(LoginItemTest, DisableWithoutEntrySignalsNothing) {
    // An instance file naming this process: it does not run the agent, so it is left alone.
    std::filesystem::create_directories(instanceFile().parent_path());
    // The file names the test process itself. Were disable to signal it, the test process would
    // receive the signal.
    std::ofstream(instanceFile()) << ::getpid() << "\n";
    item_.disable();
    EXPECT_EQ(item_.status(), LoginItem::Status::notRegistered);
    std::filesystem::remove(instanceFile());
}

TEST_F(LoginItemTest, MissingAgentFailsAndWritesNoEntry) {
    std::filesystem::remove(agent_);
    EXPECT_THROW(item_.enable(), FileSystemError);
    EXPECT_FALSE(std::filesystem::exists(item_.entryPath()));

    // The program exists and is executable here. A path containing a newline cannot be written
    // into an entry line, so enable throws and writes no entry.
    const LoginItem newline(container_.path() / "two\nlines", autostart_,
                            agentInstanceFile(container_.path()));
    std::ofstream(container_.path() / "two\nlines") << "#!/bin/sh\n";
    std::filesystem::permissions(container_.path() / "two\nlines",
                                 std::filesystem::perms::owner_all);
    EXPECT_THROW(newline.enable(), FileSystemError);
    EXPECT_FALSE(std::filesystem::exists(item_.entryPath()));
}

TEST(AutostartEntry, ExecValueQuotesWhatTheFormatReserves) {
    EXPECT_EQ(autostart::execValue("/usr/bin/korvane-background"),
              "\"/usr/bin/korvane-background\"");
    // Inside the double quotes, "$", '"', '`' and backslash get a backslash. The value's own
    // backslash escaping then doubles every backslash, so "$x" becomes "\\$x". "%" becomes "%%".
    // Relative paths are refused.
    EXPECT_EQ(autostart::execValue("/a b/$x/\"q\"/`c`/back\\slash/100%"),
              R"("/a b/\\$x/\\"q\\"/\\`c\\`/back\\\\slash/100%%")");
    EXPECT_THROW(autostart::execValue("relative/agent"), std::invalid_argument);
    for (const std::filesystem::path program :
         {"/usr/bin/korvane-background", "/a b/$x/\"q\"/`c`/back\\slash/100%"}) {
        EXPECT_EQ(
            autostart::readEntry("[Desktop Entry]\nExec=" + autostart::execValue(program)).program,
            program);
    }
}
