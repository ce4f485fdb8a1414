/*
 * Lets one agent per container run by holding an exclusive advisory lock on the instance file and
 * writing this process's id into it. acquire creates the folders, opens the file without following
 * a symlink, and returns none when another process holds the lock.
 */
#include "KorvaneBackground/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/WriteAll.h"

namespace korvane::background {

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& file) {
    paths::createPrivateDirectories(file.parent_path());
    FileDescriptor descriptor(
        ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!descriptor.isOpen()) {
        throw FileSystemError("Cannot create “" + file.string() + "”: " + std::strerror(errno) +
                              ".");
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting; EINTR
    // only retries.
    while (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            throw FileSystemError("Cannot lock “" + file.string() + "”: " + std::strerror(errno) +
                                  ".");
        }
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Without truncating, writing "987\n" over an earlier "12345\n" would leave "987\n5\n".
    if (::ftruncate(descriptor.get(), 0) != 0) {
        throw FileSystemError("Cannot write “" + file.string() + "”: " + std::strerror(errno) +
                              ".");
    }
    if (const auto error = writeAll(descriptor.get(), pid)) {
        throw FileSystemError("Cannot write “" + file.string() + "”: " + error.message() + ".");
    }
    return InstanceLock(std::move(descriptor));
}

InstanceLock::~InstanceLock() {
    if (descriptor_.isOpen()) {
        [[maybe_unused]] const int ignored = ::ftruncate(descriptor_.get(), 0);
    }
}

}  // namespace korvane::background
