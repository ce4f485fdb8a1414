#pragma once

#include <QSaveFile>
#include <QString>
#include <optional>

namespace korvane {

// Puts `file` (open, its content written) in place of its destination once every byte of it
// reached the disk: its buffer flushed, no write failed and the system synced it. Otherwise
// cancels it, so that the destination keeps what it held, and returns the system's reason.
//
// QSaveFile::commit() alone is not enough in Qt 6.4: it renames the file into place even when
// the flush of its last buffered bytes failed, so that a full disk leaves an empty file where
// the user expects the saved one, and the caller is told it worked.
std::optional<QString> commitSaveFile(QSaveFile& file);

}  // namespace korvane
