/*
 * Tests the log export: the range titles and start times on a manual clock, the text that
 * readExportedLogs and exportLogs build from the application's own log lines, and the agent's
 * lines added after a separator that names the helper's bundle identifier. Each export test sets
 * up a TemporaryContainer and a LogExportSetup, logs the probe lines, exports, and checks three
 * things: every line matches the entry pattern, private values stay hidden, and the private folder
 * holds no file afterwards. Other tests cover the temporary file's modes, failures, and the choice
 * of folder. The last test runs the real agent and kovo and reads what the export says about them.
 */
#include "Korvane/preferences/LogExport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>

#include "Korvane/preferences/LogExportError.h"
#include "Korvane/preferences/LogExportRange.h"
#include "Korvane/preferences/LogExportSheetModel.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/LogStore.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/sync/HelperLogs.h"
#include "main/GuiTestSupport.h"
#include "preferences/LogExportTestSupport.h"
#include "support/SpawnedProcess.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Tests split an export at the first occurrence of this text. What comes before is the
// application's own lines, and what comes after is the agent's answer.
const std::string separator = "\n=== " + HelperLogs::helperBundleIdentifier() + " ===\n";

// Logs the lines every export test looks for, one of them with a private value.
void logProbeLines() {
    // Wrapped in Private, the value must reach an export only as "<private>". Tests search the
    // whole text for "s3cret-value" to prove it is absent.
    Logger::application().notice("export probe for {}", Private("s3cret-value"));
    // A Public value is written as is, so the export holds "export probe failed". Tests look for
    // this text as proof that the application's lines are in the export.
    Logger::application().error("export probe {}", Public("failed"));
}

// Every line of `text` is one of an entry in the export's form.
void expectEntryLines(const std::string& text) {
    // Static, so the pattern is compiled once for all tests. It expects a UTC timestamp ending in
    // Z, one of five levels in brackets, two fields without spaces (subsystem and category, as in
    // "org.korvane.Korvane - Application"), and then any message.
    static const std::regex line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ - \[(debug|info|notice|error|fault)\] - [^ ]+ - [^ ]+ - .*)");
    std::istringstream lines(text);
    // getline drops the final newline, so a trailing "\n" adds no empty line. An empty line in the
    // middle would fail the match.
    for (std::string entry; std::getline(lines, entry);) {
        EXPECT_TRUE(std::regex_match(entry, line)) << entry;
    }
}

}  // namespace

TEST(LogExportRange, TitlesIntervalsAndStartsOnAFakeClock) {
    struct Case {
        LogExportRange range;
        const char* title;
        double seconds;
    };
    // The table must list the ranges in the same order as allLogExportRanges, because the loop
    // compares them by index.
    const Case cases[] = {{LogExportRange::lastTenMinutes, "Last 10 Minutes", 600},
                          {LogExportRange::lastHour, "Last Hour", 3600},
                          {LogExportRange::lastDay, "Last 24 Hours", 86400}};
    ASSERT_EQ(allLogExportRanges.size(), std::size(cases));
    ManualClock clock;
    // The expected starts imply that the clock's wall time begins at 1'700'000'000 s, so after
    // this step it reads 1'700'000'001.234. For example, lastHour starts at 1'699'996'401.234.
    clock.advance(1234ms);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& [range, text, seconds] = cases[i];
        EXPECT_EQ(allLogExportRanges[i], range);
        EXPECT_EQ(title(range), text);
        EXPECT_EQ(timeInterval(range), seconds);
        // Compared with EXPECT_DOUBLE_EQ because the start is a double computed by subtraction,
        // which may differ from the literal in the last bits.
        EXPECT_DOUBLE_EQ(secondsSince1970(exportStart(range, clock.wallNow())),
                         1'700'000'001.234 - seconds);
    }

    // A new model starts at the last ten minutes, without system logs, with no export running and
    // no document.
    LogExportSheetModel model({.clock = clock, .applicationName = "Korvane"});
    EXPECT_EQ(model.range(), LogExportRange::lastTenMinutes);
    EXPECT_FALSE(model.includeSystemLogs());
    EXPECT_FALSE(model.isProgress());
    EXPECT_FALSE(model.hasDocument());
    // The name joins the application name with the whole seconds of the clock: 1'700'000'001.234
    // gives 1700000001, and the .234 is dropped.
    EXPECT_EQ(model.proposedFileName(), "Korvane-1700000001.log");
}

TEST(LogExport, WithoutAgentHoldsOnlyTheApplicationsLinesWithPrivateValuesHidden) {
    TemporaryContainer container;
    LogExportSetup setup;
    logProbeLines();
    // This line comes from a subsystem other than the application. It must stay out of the export
    // when system logs are off and appear once they are on.
    Logger("org.qt-project", "qt.qpa").notice("a toolkit message");

    // A start of now minus 600 s is the same window as the last ten minutes.
    const QString exported =
        readExportedLogs(dateNow() - std::chrono::duration<double>(600), false, setup.options());

    const std::string text = exported.toStdString();
    EXPECT_NE(text.find(" - [notice] - org.korvane.Korvane - Application - export probe for "
                        "<private>\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" - [error] - org.korvane.Korvane - Application - export probe failed\n"),
              std::string::npos);
    EXPECT_EQ(text.find("s3cret-value"), std::string::npos);
    // No agent runs in this test, so no separator and no agent section are expected.
    EXPECT_EQ(text.find("=== "), std::string::npos);
    EXPECT_EQ(text.find("a toolkit message"), std::string::npos);
    expectEntryLines(text);
    // readExportedLogs removes its temporary file after reading it, so the counted folder is empty
    // again.
    EXPECT_EQ(setup.filesLeft(), 0u);

    // The second export is read with no start time and with system logs included, and only the
    // toolkit line is checked.
    const std::string withSystemLogs =
        readExportedLogs(std::nullopt, true, setup.options()).toStdString();
    EXPECT_NE(withSystemLogs.find(" - [notice] - org.qt-project - qt.qpa - a toolkit message\n"),
              std::string::npos)
        << withSystemLogs;
}

TEST(LogExport, AnsweringAgentsLinesFollowUnderTheSeparator) {
    TemporaryContainer container;
    LogExportSetup setup;
    logProbeLines();
    // Returns only once the helper has signalled that it listens, so the export below finds it.
    // The helper answers one log request.
    auto agent = startStandInAgent(1);

    const std::string text = readExportedLogs(std::nullopt, false, setup.options()).toStdString();

    const size_t at = text.find(separator);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string own = text.substr(0, at);
    const std::string agents = text.substr(at + separator.size());
    EXPECT_NE(own.find("export probe failed\n"), std::string::npos);
    // The agent's lines must appear only after the separator, never among the application's own
    // lines.
    EXPECT_EQ(own.find("agent started"), std::string::npos);
    expectEntryLines(own);
    EXPECT_NE(agents.find(" - [notice] - org.korvane.KorvaneBackground - Application - agent "
                          "started for <private>\n"),
              std::string::npos)
        << agents;
    EXPECT_EQ(text.find("secret-user-value"), std::string::npos);
    // get() waits for the helper to exit. Status 0 shows it served its one request and ended
    // normally.
    EXPECT_EQ(agent.get().status, 0);
    EXPECT_EQ(setup.filesLeft(), 0u);
}

TEST(LogExport, SilentAgentGivesTheApplicationsLinesOnly) {
    TemporaryContainer container;
    LogExportSetup setup;
    logProbeLines();
    // The helper's bundle identifier is marked as running, but nothing answers. With a helper
    // timeout of 1 s, the export stops waiting and gives the application's lines without a
    // separator.
    const runningApplications::Presence silentAgent(HelperLogs::helperBundleIdentifier());

    const std::string text = readExportedLogs(std::nullopt, false, setup.options(1s)).toStdString();

    EXPECT_NE(text.find("export probe failed\n"), std::string::npos);
    EXPECT_EQ(text.find("=== "), std::string::npos) << text;
}

TEST(LogExport, TemporaryFileIsPrivateAndRemovedWithItsOwner) {
    TemporaryContainer container;
    LogExportSetup setup;
    logProbeLines();
    fs::path path;
    {
        // The LogExportFile lives only in this block. Its destruction at the closing brace must
        // remove the file.
        const LogExportFile file = exportLogs(std::nullopt, false, setup.options());
        path = file.path();
        EXPECT_EQ(path.parent_path(), setup.folder);
        // The file is readable and writable by its owner only (0600), and the folder is open to
        // its owner only (0700).
        EXPECT_EQ(fileMode(path), 0600u);
        EXPECT_EQ(fileMode(setup.folder), 0700u);
        EXPECT_NE(fileText(path).find("export probe failed\n"), std::string::npos);
    }
    // symlink_status is used so that even a dangling link left at the path would count as
    // remaining.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));

    // A folder left open to others is closed again before a file goes into it.
    fs::permissions(setup.folder, fs::perms(0755));
    // The temporary LogExportFile is destroyed at the end of this statement, after its mode is
    // read. The export has set the folder back from 0755 to 0700.
    EXPECT_EQ(fileMode(exportLogs(std::nullopt, false, setup.options()).path()), 0600u);
    EXPECT_EQ(fileMode(setup.folder), 0700u);
}

TEST(LogExport, FailuresRemoveTheFileAndSayWhatHappened) {
    TemporaryContainer container;
    LogExportSetup setup;
    struct Case {
        const char* name;
        // Replaces the counting writer that setup.options() installs, so each case controls what
        // reaches the file descriptor.
        std::function<void(int, std::optional<Date>, bool)> writeLogs;
        std::string message;
    };
    const Case cases[] = {
        {"writer fails",
         [](int, std::optional<Date>, bool) {
             // The LogStoreError's message must reach the caller unchanged.
             throw LogStoreError("Cannot read the log file “korvane.log”: Permission denied.");
         },
         "Cannot read the log file “korvane.log”: Permission denied."},
        {"not UTF-8",
         [](int descriptor, std::optional<Date>, bool) {
             // Writes bytes that are not valid UTF-8. Reading them must fail with the general
             // message, not with garbled text.
             writeFully(descriptor, "\xff\xfe line\n", "test");
         },
         "Cannot read the exported logs."},
    };
    for (const auto& [name, writeLogs, message] : cases) {
        SCOPED_TRACE(name);
        LogExportOptions options = setup.options();
        options.writeLogs = writeLogs;
        try {
            readExportedLogs(std::nullopt, false, options);
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), message);
        }
        // Checked after every case: a failed export leaves no temporary file behind.
        EXPECT_EQ(setup.filesLeft(), 0u);
    }

    // A folder that cannot be made: a file stands where one of its parents should be.
    std::ofstream(setup.temporary / "file") << "x";
    LogExportOptions options = setup.options();
    const fs::path folder = setup.temporary / "file" / "korvane";
    options.folder = [folder] { return folder; };
    try {
        exportLogs(std::nullopt, false, options);
        ADD_FAILURE() << "no failure";
    } catch (const LogExportError& error) {
        EXPECT_EQ(error.message().toStdString(),
                  "Cannot create a temporary file at " + folder.string() + ".");
    }
}

TEST(LogExport, PrivateFolderIsTheRuntimeFolderElseInTheContainer) {
    TemporaryContainer container;
    {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        // When XDG_RUNTIME_DIR is set, the export folder is its "korvane" subfolder.
        EXPECT_EQ(defaultLogExportFolder(), fs::path("/run/user/4242/korvane"));
    }
    // Passing std::nullopt unsets the variable for the rest of the test. The folder then falls
    // back to "tmp" inside the container.
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(defaultLogExportFolder(), container.path() / "tmp");
}

// A short use of the real programs: the agent syncing to a store file, kovo recording two
// commands as a shell hook does, then a deletion and a changed setting by the application's
// own code. The export holds what a person helping the user needs (starts, the store, the
// setting, the deletion and what sync sent, as counts) and nothing of the commands.
TEST(LogExport, AfterAShortUseOfTheRealProgramsItSaysWhatHappened) {
    TemporaryContainer container;
    LogExportSetup setup;
    const fs::path store = setup.temporary / "store.sqlite";
    // The agent reads its cloud settings from korvane/cloud.json under XDG_CONFIG_HOME.
    const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "korvane";
    fs::create_directories(config);
    std::ofstream(config / "cloud.json") << R"({"backend": "sqlite:)" << store.string() << R"("})";
    SpawnedProcess agent({builtProgram("korvane-background").string()}, "/dev/null",
                         setup.temporary / "agent");
    const fs::path agentLog = container.path() / "Logs" / "korvane-background.log";
    // Polls the agent's log file for up to 60 s. The existing comment gives the reason.
    const auto agentLogged = [&](const std::string& text) {
        // The agent starts and syncs in its own time on a busy machine.
        return QTest::qWaitFor([&] { return fileText(agentLog).find(text) != std::string::npos; },
                               60'000);
    };
    // The commands are recorded only after sign-in so that the agent's sends can be awaited and
    // counted.
    ASSERT_TRUE(agentLogged("signed in to the cloud store")) << agent.standardError();

    int number = 1;
    for (const char* command : {"deploy --token zebrafish", "make test"}) {
        ProcessOptions options;
        // The command text arrives on standard input, as a shell hook passes it. The other options
        // give session S1, numbers 1 and 2, a start time, exit code 0 and the folder /srv.
        options.standardInput = command;
        const auto recorded = runKovo(
            {"record", "--shell", "zsh", "--session", "S1", "--number", std::to_string(number++),
             "--start", "1700000000", "--exit-code", "0", "--pwd", "/srv"},
            options);
        ASSERT_EQ(recorded.status, 0) << recorded.standardError;
    }
    // Each command goes up as soon as kovo signals it: one send for both, or one for each.
    const auto sentCommands = [&] {
        // Adds up N across every "sent N command(s) and" in the log. Two sends of one command each
        // and one send of two both give 2. A deletion-only send adds 0.
        static const std::regex sent(R"( sent (\d+) commands? and )");
        const std::string log = fileText(agentLog);
        int total = 0;
        for (std::sregex_iterator it(log.begin(), log.end(), sent), end; it != end; ++it) {
            total += std::stoi((*it)[1]);
        }
        return total;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentCommands() == 2; }, 60'000)) << fileText(agentLog);
    {
        // A fresh connection deletes the row with the lowest id, that is, one of the two recorded
        // commands. The connection closes at the end of the block.
        DataService service;
        service.deleteHistory(
            *service.execute("SELECT id FROM history ORDER BY id LIMIT 1").rows[0][0].text());
    }
    // Changed through UserDefaults, the application's own settings code. The export must show it
    // as "setting search.inspector turned on".
    UserDefaults().setValue("search.inspector", true);
    // Waiting for the deletion's send ensures the agent's log holds every line checked below
    // before the export reads it.
    ASSERT_TRUE(agentLogged("sent 0 commands and 1 deletion")) << fileText(agentLog);

    // The export runs while the agent is still alive, so it can answer with its lines. SIGTERM
    // follows, and exit code 0 is expected.
    const std::string text = readExportedLogs(std::nullopt, false, setup.options()).toStdString();
    agent.kill(SIGTERM);
    EXPECT_EQ(agent.wait(), 0) << agent.standardError();

    const size_t at = text.find(separator);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string own = text.substr(0, at);
    const std::string agents = text.substr(at + separator.size());
    for (const char* line : {" - Settings - setting search.inspector turned on\n",
                             " - Database - deleted 1 command from the history\n"}) {
        EXPECT_NE(own.find(line), std::string::npos) << line << "\n" << own;
    }
    // The agent's own lines: its start with the short version, the backend with the store path,
    // the sign-in, and the deletion sent as counts.
    for (const std::string& line :
         {std::string(" - [notice] - org.korvane.KorvaneBackground - Application - "
                      "korvane-background ") +
              configuration::shortVersion,
          std::string(" - Cloud - syncing through the cloud store sqlite:") + store.string() + "\n",
          std::string(" - KorvaneSyncEngine - signed in to the cloud store\n"),
          std::string(
              " - KorvaneSyncEngine - sent 0 commands and 1 deletion to the cloud store\n")}) {
        EXPECT_NE(agents.find(line), std::string::npos) << line << "\n" << agents;
    }
    // Whether the two commands went up in one send or two is left open, so the pattern accepts
    // "sent 1 command" or "sent 2 commands".
    EXPECT_TRUE(std::regex_search(
        agents,
        std::regex(R"( - \[notice\] - org\.korvane\.KorvaneBackground - KorvaneSyncEngine - )"
                   R"(sent [12] commands? and 0 deletions to the cloud store\n)")))
        << agents;
    expectEntryLines(own);
    expectEntryLines(agents);
    // Neither command's text nor its token may appear in either section. Only counts describe what
    // was recorded and sent.
    for (const char* secret : {"zebrafish", "deploy", "make test"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
    }
}
