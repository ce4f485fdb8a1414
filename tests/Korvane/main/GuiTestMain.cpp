// The main of the application's tests: the offscreen platform unless a display was chosen,
// UTC and en_US (times too), the test environment's fonts (support/TestFonts.h), and every test
// in a private environment of its own (configuration folder, container, log;
// support/TestIsolation.h), however many tests one process runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <ctime>

#include "support/TestFonts.h"
#include "support/TestIsolation.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_TIME");
    ::tzset();
    korvane::testing::useTheTestFonts();
    // A build tree under /tmp (a fresh clone, say) would otherwise make every application the
    // tests start wait on the temporary-location warning.
    ::setenv("KORVANE_NO_LOCATION_CHECK", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Qt keeps the settings folder it first found for the life of the process: its own dialogs
    // (the file dialog's last folder) would write into an ended test's folder.
    const auto followTheTestsSettingsFolder = [] {
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, folder);
        }
    };
    // A window, dialog or menu a test left open would take the next test's input and focus.
    const auto closeWhatTheTestLeftOpen = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // QCoreApplication::exit() called while the application's own loop is not running (the
    // application's quit, a watchdog timer) is kept until that loop next runs: until then every
    // event loop (a menu's, a dialog's) ends as soon as it starts.
    const auto failAnExitLeftPending = [] {
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
        if (probe.exec() != 0) {
            ADD_FAILURE() << "The test asked the application to exit outside its event loop: "
                             "every later menu and dialog would close at once.";
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();  // ends with the pending exit forgotten
        }
    };
    korvane::testing::isolateEveryTest(
        {.beforeEachTest = followTheTestsSettingsFolder, .afterEachTest = [&] {
             closeWhatTheTestLeftOpen();
             failAnExitLeftPending();
         }});
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
