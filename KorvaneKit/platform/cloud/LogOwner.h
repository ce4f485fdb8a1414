#pragma once

#include <filesystem>
#include <optional>

#include "KorvaneKit/platform/cloud/FileIdentity.h"

namespace korvane::cloud {

// SQLite applies the write-ahead log it finds beside a file ("<name>-wal") to that file,
// whichever file the log was written for. A log that a crash left beside a store that was then
// replaced (a backup moved over it) would turn the backup back into the store that crashed. So
// the store notes beside the file ("<name>.log-owner") which file the log at the path belongs
// to, and looks at that note before SQLite opens the path.
//
// A log is set aside only when the note names it (its identity, birth time included) and names
// another file than the one at the path now: a log whose owner cannot be told (no note, a note
// written by no one for this log) is left to SQLite, since setting aside a log of the file
// itself would lose what it committed.

// Before SQLite opens `file`: when the log beside it belongs, by the note, to another file, and
// no other process has that log open, renames the log to "<name>-wal.replaced-<UTC time>",
// removes its index ("<name>-shm") and logs a notice that names both files. Returns the name
// the log was given; none when it was left in place. Never throws.
std::optional<std::filesystem::path> setAsideLogOfAnotherFile(const std::filesystem::path& file);

// Notes that `logFile`, the log beside `file` now, belongs to the file `opened`. Never throws: a
// note that cannot be written leaves the log's owner untold (logged at debug level).
void noteLogOwner(const std::filesystem::path& file, const FileIdentity& opened,
                  const FileIdentity& logFile) noexcept;

// The note's path beside `file`.
std::filesystem::path logOwnerNotePath(const std::filesystem::path& file);

}  // namespace korvane::cloud
