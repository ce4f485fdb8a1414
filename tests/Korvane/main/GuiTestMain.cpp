// The main of the application's tests: the offscreen platform unless a display was chosen,
// UTC and en_US (times too), and a configuration folder and container of this process's own
// (CTest runs every test case as its own process, so each case gets fresh ones).

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <ctime>

#include "support/TemporaryDirectory.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_TIME");
    ::tzset();
    korvane::testing::TemporaryDirectory folders;
    std::filesystem::create_directories(folders / "config");
    std::filesystem::create_directories(folders / "container");
    ::setenv("XDG_CONFIG_HOME", (folders / "config").c_str(), 1);
    ::setenv("KORVANE_CONTAINER", (folders / "container").c_str(), 1);
    // A build tree under /tmp (a fresh clone, say) would otherwise make every application the
    // tests start wait on the temporary-location warning.
    ::setenv("KORVANE_NO_LOCATION_CHECK", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
