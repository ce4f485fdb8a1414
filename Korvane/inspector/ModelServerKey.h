#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvane {

// The key of the model server, read anew for every request.
struct ModelServerKey {
    // The key; none when `problem` says why the file is not used.
    std::optional<QByteArray> key;
    // Already translated; empty when the key was read.
    QString problem;

    // Reads the key from `file`. It is used only when the opened file is a regular file of
    // this user that no one else may read or write (0600): the check is made on the open
    // descriptor, so the file cannot be swapped in between, and a symbolic link is not followed.
    static ModelServerKey read(const QString& file);
};

}  // namespace korvane
