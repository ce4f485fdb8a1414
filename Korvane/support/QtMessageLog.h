#pragma once

namespace korvane {

// Sends Qt's own messages (warnings about fonts, platform plugins, …) to the program's log
// under the subsystem "org.qt-project" and Qt's logging category, instead of standard error
// only.
void routeQtMessagesToLog();

}  // namespace korvane
