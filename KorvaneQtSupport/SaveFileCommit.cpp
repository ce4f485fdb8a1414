#include "KorvaneQtSupport/SaveFileCommit.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {

std::optional<QString> commitSaveFile(QSaveFile& file) {
    const auto cancel = [&file](const QString& reason) {
        file.cancelWriting();
        return reason;
    };
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        return cancel(file.errorString());
    }
    // A file system that allocates late (ext4, XFS) may report a full disk only now. A file
    // that cannot be synced (EINVAL: not a regular file) has nothing waiting in a cache.
    int synced = 0;
    do {
        synced = ::fsync(file.handle());
    } while (synced != 0 && errno == EINTR);
    if (synced != 0 && errno != EINVAL) {
        return cancel(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

}  // namespace korvane
