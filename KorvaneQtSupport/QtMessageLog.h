#pragma once

namespace korvane {

// Sends Qt's own messages (warnings about fonts, platform plugins, …) to the program's log
// under the subsystem "org.qt-project" and Qt's logging category, instead of standard error
// only. A fatal message also goes to standard error, after the platform plugin's last warning,
// and ends the program with status 1.
void routeQtMessagesToLog();

}  // namespace korvane
