#include "Korvane/preferences/LogExport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "Korvane/preferences/LogExportError.h"
#include "Korvane/preferences/LogExportRange.h"
#include "Korvane/preferences/LogExportSheetModel.h"
#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/LogStore.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "KorvaneKit/sync/HelperLogs.h"
#include "main/GuiTestSupport.h"
#include "preferences/LogExportTestSupport.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string separator = "\n=== " + HelperLogs::helperBundleIdentifier() + " ===\n";

// Logs the lines every export test looks for, one of them with a private value.
void logProbeLines() {
    Logger::application().notice("export probe for {}", Private("s3cret-value"));
    Logger::application().error("export probe {}", Public("failed"));
}

// Every line of `text` is one of an entry in the export's form.
void expectEntryLines(const std::string& text) {
    static const std::regex line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ - \[(debug|info|notice|error|fault)\] - [^ ]+ - [^ ]+ - .*)");
    std::istringstream lines(text);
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
    const Case cases[] = {{LogExportRange::lastTenMinutes, "Last 10 Minutes", 600},
                          {LogExportRange::lastHour, "Last Hour", 3600},
                          {LogExportRange::lastDay, "Last 24 Hours", 86400}};
    ASSERT_EQ(allLogExportRanges.size(), std::size(cases));
    ManualClock clock;
    clock.advance(1234ms);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& [range, text, seconds] = cases[i];
        EXPECT_EQ(allLogExportRanges[i], range);
        EXPECT_EQ(title(range), text);
        EXPECT_EQ(timeInterval(range), seconds);
        EXPECT_DOUBLE_EQ(secondsSince1970(exportStart(range, clock.wallNow())),
                         1'700'000'001.234 - seconds);
    }

    LogExportSheetModel model({.clock = clock, .applicationName = "Korvane"});
    EXPECT_EQ(model.range(), LogExportRange::lastTenMinutes);
    EXPECT_FALSE(model.includeSystemLogs());
    EXPECT_FALSE(model.isProgress());
    EXPECT_FALSE(model.hasDocument());
    EXPECT_EQ(model.proposedFileName(), "Korvane-1700000001.log");
}

TEST(LogExport, WithoutAgentHoldsOnlyTheApplicationsLinesWithPrivateValuesHidden) {
    TemporaryContainer container;
    LogExportSetup setup;
    logProbeLines();
    Logger("org.qt-project", "qt.qpa").notice("a toolkit message");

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
    EXPECT_EQ(text.find("=== "), std::string::npos);
    EXPECT_EQ(text.find("a toolkit message"), std::string::npos);
    expectEntryLines(text);
    EXPECT_EQ(setup.filesLeft(), 0u);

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
    auto agent = startStandInAgent(1);

    const std::string text = readExportedLogs(std::nullopt, false, setup.options()).toStdString();

    const size_t at = text.find(separator);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string own = text.substr(0, at);
    const std::string agents = text.substr(at + separator.size());
    EXPECT_NE(own.find("export probe failed\n"), std::string::npos);
    EXPECT_EQ(own.find("agent started"), std::string::npos);
    expectEntryLines(own);
    EXPECT_NE(agents.find(" - [notice] - org.korvane.KorvaneBackground - Application - agent "
                          "started for <private>\n"),
              std::string::npos)
        << agents;
    EXPECT_EQ(text.find("secret-user-value"), std::string::npos);
    EXPECT_EQ(agent.get().status, 0);
    EXPECT_EQ(setup.filesLeft(), 0u);
}

TEST(LogExport, SilentAgentGivesTheApplicationsLinesOnly) {
    TemporaryContainer container;
    LogExportSetup setup;
    logProbeLines();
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
        const LogExportFile file = exportLogs(std::nullopt, false, setup.options());
        path = file.path();
        EXPECT_EQ(path.parent_path(), setup.folder);
        EXPECT_EQ(fileMode(path), 0600u);
        EXPECT_EQ(fileMode(setup.folder), 0700u);
        EXPECT_NE(fileText(path).find("export probe failed\n"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));

    // A folder left open to others is closed again before a file goes into it.
    fs::permissions(setup.folder, fs::perms(0755));
    EXPECT_EQ(fileMode(exportLogs(std::nullopt, false, setup.options()).path()), 0600u);
    EXPECT_EQ(fileMode(setup.folder), 0700u);
}

TEST(LogExport, FailuresRemoveTheFileAndSayWhatHappened) {
    TemporaryContainer container;
    LogExportSetup setup;
    struct Case {
        const char* name;
        std::function<void(int, std::optional<Date>, bool)> writeLogs;
        std::string message;
    };
    const Case cases[] = {
        {"writer fails",
         [](int, std::optional<Date>, bool) {
             throw LogStoreError("Cannot read the log file “korvane.log”: Permission denied.");
         },
         "Cannot read the log file “korvane.log”: Permission denied."},
        {"not UTF-8",
         [](int descriptor, std::optional<Date>, bool) {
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
        EXPECT_EQ(defaultLogExportFolder(), fs::path("/run/user/4242/korvane"));
    }
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(defaultLogExportFolder(), container.path() / "tmp");
}
