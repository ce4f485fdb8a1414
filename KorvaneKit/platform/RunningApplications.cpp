/*
 * Records a running program as a shared open-file-description read lock on "<identifier>.lock" in
 * a run folder. It answers whether a program is running by asking whether a whole-file write lock
 * on that file would conflict. Presence owns the locked descriptor, so the mark lasts as long as
 * the object, or until the process ends. Several Presences can coexist because read locks are
 * shared.
 */
#include "KorvaneKit/platform/RunningApplications.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "KorvaneKit/platform/Notify.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane::runningApplications {
namespace {

std::filesystem::path lockFile(const std::filesystem::path& runFolder,
                               std::string_view bundleIdentifier) {
    // The same rule as notification names keeps the file inside the folder.
    if (!notify::isValidName(std::string(bundleIdentifier) + ".lock") ||
        !notify::isValidName(bundleIdentifier)) {
        throw FileSystemError("“" + std::string(bundleIdentifier) + "” cannot name a program.");
    }
    // For example, "a.b" in folder F gives "F/a.b.lock".
    return runFolder / (std::string(bundleIdentifier) + ".lock");
}

std::filesystem::path lockFile(std::string_view bundleIdentifier) {
    return lockFile(paths::containerDirectory() / "run", bundleIdentifier);
}

// Open-file-description locks belong to the open file, not the process, so a check from
// another open file of the same process sees them too.
struct flock wholeFile(short type) {
    // Value-initialization leaves l_pid at zero, which the F_OFD_* commands require.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    // A length of zero from offset zero covers the whole file, however far it grows.
    range.l_len = 0;
    return range;
}

}  // namespace

Presence::Presence(std::string_view bundleIdentifier) {
    const auto file = lockFile(bundleIdentifier);
    // Makes the folder before the open, because O_CREAT does not create missing parents.
    paths::createPrivateDirectories(file.parent_path());
    // O_NOFOLLOW makes the open fail when the final component is a symbolic link.
    lock_.reset(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_.isOpen()) {
        throw FileSystemError("Cannot create “" + file.string() + "”: " + std::strerror(errno) +
                              ".");
    }
    auto range = wholeFile(F_RDLCK);
    // F_OFD_SETLKW blocks with no time limit while a conflicting write lock is held. An
    // interrupted wait is retried, and any other error is thrown.
    while (::fcntl(lock_.get(), F_OFD_SETLKW, &range) != 0) {
        if (errno != EINTR) {
            throw FileSystemError("Cannot lock “" + file.string() + "”: " + std::strerror(errno) +
                                  ".");
        }
    }
}

// Any failure is reported as "not running", including one from containerDirectory().
bool isRunning(std::string_view bundleIdentifier) noexcept {
    try {
        return isRunningIn(paths::containerDirectory() / "run", bundleIdentifier);
    } catch (...) {
        return false;
    }
}

bool isRunningIn(const std::filesystem::path& runFolder,
                 std::string_view bundleIdentifier) noexcept {
    try {
        const auto file = lockFile(runFolder, bundleIdentifier);
        // The file is not created here: a missing lock file means no Presence ever ran, so the
        // answer is false.
        const FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!descriptor.isOpen()) {
            return false;
        }
        // A write lock conflicts with any read lock held through another open file. That includes
        // this process's own Presence, since this is a separate open.
        auto range = wholeFile(F_WRLCK);
        if (::fcntl(descriptor.get(), F_OFD_GETLK, &range) != 0) {
            return false;
        }
        // F_OFD_GETLK sets l_type to F_UNLCK only when nothing would block the lock.
        return range.l_type != F_UNLCK;
    } catch (...) {
        return false;
    }
}

}  // namespace korvane::runningApplications
