/*
 * Tests a settings store that emits changed, with the key, only when a stored value really
 * changes. It logs changes of switches and numbers with their values but not of texts, and reports
 * failed saves through saveFailed with the key and the system's reason. Values set through one
 * instance are read back by a second instance on the same file. The disk-full test runs on a small
 * mounted file system that it fills and frees, and it is skipped when that mount cannot be made.
 */
#include "Korvane/support/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <fstream>
#include <sstream>

#include "KorvaneKit/platform/Logger.h"
#include "support/SmallFileSystem.h"

using namespace korvane;

TEST(UserDefaults, ChangedIsEmittedOnlyForADifferentValue) {
    UserDefaults defaults;
    // Without a file name, the file lies in a korvane folder under XDG_CONFIG_HOME.
    EXPECT_EQ(defaults.fileName(),
              QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) + "/korvane/Korvane.conf");
    QSignalSpy changed(&defaults, &UserDefaults::changed);
    EXPECT_FALSE(defaults.boolValue("search.inspector"));
    defaults.setValue("search.inspector", true);
    defaults.setValue("search.inspector", true);
    defaults.setValue("insightsPeriod", "last90Days");
    defaults.remove("search.inspector");
    defaults.remove("search.inspector");
    // Five calls give three signals: the second true and the second remove of an absent key change
    // nothing.
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed[0][0].toString(), "search.inspector");
    EXPECT_EQ(changed[1][0].toString(), "insightsPeriod");
    EXPECT_EQ(changed[2][0].toString(), "search.inspector");

    UserDefaults reread;
    EXPECT_EQ(reread.stringValue("insightsPeriod"), "last90Days");
    EXPECT_FALSE(reread.boolValue("search.inspector"));
}

// Switches and numbers are logged with their values; texts, which may name a server or a key
// file, never are.
TEST(UserDefaults, ChangesOfSwitchesAndNumbersAreLoggedTextsAreNot) {
    UserDefaults defaults;
    defaults.setValue("search.inspector", true);
    defaults.setValue("window.count", 3);
    defaults.setValue("modelServer.endpoint", "http://ann:pw@127.0.0.1:8080/v1");
    defaults.remove("search.inspector");

    std::stringstream log;
    // The newest log file is read whole, so a line from any part of the run can be found.
    log << std::ifstream(Logger::logFiles().back()).rdbuf();
    const std::string text = log.str();
    // Each change is a line in the Settings category: the switch's new state, the number's value,
    // or reset for a removal.
    for (const char* line :
         {":Settings] ", " setting search.inspector turned on\n",
          " setting window.count changed to 3\n", " setting search.inspector reset\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // The endpoint text, which carries credentials, must not appear anywhere in the log.
    EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
}

// On a full disk each key's first failed change is reported, with the system's reason, and
// the change holds in memory; once a write succeeds again, every change held is stored and a
// later failure is reported anew.
TEST(UserDefaults, AFailedSaveIsReportedOnceForEachKeyUntilAWriteSucceeds) {
    korvane::testing::SmallFileSystem disk(256 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << *disk.mountFailure();
    }
    const QString file = QString::fromStdString((disk / "Korvane.conf").string());
    UserDefaults defaults(file);
    defaults.setValue("insightsPeriod", "last90Days");
    QSignalSpy failed(&defaults, &UserDefaults::saveFailed);
    disk.fill();
    // Two failed changes of one key give one report. The later remove of that key gives none,
    // while the first change of a second key gives its own.
    defaults.setValue("explain.endpoint", "h");
    defaults.setValue("explain.endpoint", "ht");
    defaults.setValue("search.inspector", true);
    defaults.remove("explain.endpoint");
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed[0][0].toString(), "explain.endpoint");
    EXPECT_NE(failed[0][1].toString().indexOf("No space left on device"), -1)
        << failed[0][1].toString().toStdString();
    EXPECT_EQ(failed[1][0].toString(), "search.inspector");
    // The failed change still holds in memory.
    EXPECT_TRUE(defaults.boolValue("search.inspector"));

    disk.free();
    // This write succeeds and also stores the changes held since the failures. So there is no new
    // report, and the reread file has them.
    defaults.setValue("insightsPeriod", "allTime");
    EXPECT_EQ(failed.count(), 2);
    const UserDefaults reread(file);
    EXPECT_TRUE(reread.boolValue("search.inspector"));
    EXPECT_EQ(reread.stringValue("insightsPeriod"), "allTime");

    disk.fill();
    // After a success, the next failure is reported again, even for a key that was reported
    // before.
    defaults.setValue("search.inspector", false);
    EXPECT_EQ(failed.count(), 3);
}
