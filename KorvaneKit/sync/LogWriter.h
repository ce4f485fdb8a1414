#pragma once

#include <optional>
#include <string>

#include "KorvaneKit/platform/LogStore.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// Turns the log entries of the running program into plain text lines, one per entry:
//
//   2025-03-04T05:06:07Z - [debug] - <subsystem> - <category> - <message>\n
//
// The time is UTC to the second; the level is "debug", "info", "notice", "error" or "fault";
// a message of several lines is written as it is, so its entry occupies several lines.
// Values that were logged as private appear only as "<private>".
namespace LogWriter {

// The line of one entry, line feed included, as valid UTF-8.
std::string line(const LogEntry& entry);

// Writes the lines of this program's log store (LogStore::currentProgram()) to `descriptor`
// at its current position, oldest first, entry by entry; does not close it. `since` (at the
// millisecond resolution of the store) leaves out earlier entries; an entry exactly at `since`
// is written. Without `includeSystemLogs`, only entries whose subsystem begins with this
// program's own (Logger::korvaneSubsystem()) are written.
// Throws LogStoreError when the store cannot be read and FileSystemError when a write fails;
// the lines written before a failure stay written.
void write(int descriptor, std::optional<Date> since, bool includeSystemLogs);

// The same over a given store.
void write(int descriptor, const LogStore& store, std::optional<Date> since,
           bool includeSystemLogs);

}  // namespace LogWriter
}  // namespace korvane
