#pragma once

#include <QString>

#include <exception>

namespace korvane {

// The alert text of a deletion from the history that failed with `error`: `failure`, the
// sentence that says what failed, followed by the reason where the user can act on it:
// another program held the database locked, or the disk (a quota, a file-size limit) left the
// database no room. Any other error gives `failure` alone; its details go to the log.
QString deletionFailureText(const QString& failure, const std::exception_ptr& error);

}  // namespace korvane
