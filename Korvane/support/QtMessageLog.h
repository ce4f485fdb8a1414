#pragma once

namespace korvane {

// Sends Qt's own messages (warnings about fonts, platform plugins, …) to the program's log
// under the category "Qt" instead of standard error only.
void routeQtMessagesToLog();

}  // namespace korvane
