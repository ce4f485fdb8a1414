#pragma once

#include <QString>
#include <QWidget>

namespace korvane {

// Opens `url` with the application the desktop registers for it (xdg-open), waiting for the
// opener on a thread of its own so that none is left a zombie. When it cannot be started or
// ends with a failure, an alert over `window` (while it is open) says so: a click that opens
// nothing must not look like one that was not received.
void openWithDesktop(const QString& url, QWidget* window);

}  // namespace korvane
