/*
 * Mounts a size-limited tmpfs on a temporary folder so a test can exhaust it: fill() appends to a
 * hidden filler file until writes fail with ENOSPC, and free() deletes that file. A failed mount
 * is stored in failure_, not thrown, and the destructor unmounts only after a successful one; the
 * folder goes afterwards, when folder_ is destroyed.
 */
#include "support/SmallFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace korvane::testing {

SmallFileSystem::SmallFileSystem(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
        failure_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
}

SmallFileSystem::~SmallFileSystem() {
    if (!failure_) {
        ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
}

void SmallFileSystem::fill() const {
    const int descriptor =
        ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw std::runtime_error("cannot make the filler: " + std::string(std::strerror(errno)));
    }
    // Large blocks first, then single bytes for what is left of the last page.
    for (const size_t block : {size_t{64 * 1024}, size_t{1}}) {
        const std::vector<char> data(block, 'f');
        // A short write still counts as progress; each loop ends only when write returns -1 (or
        // 0), and errno from that last failure is what gets checked below.
        while (::write(descriptor, data.data(), data.size()) > 0) {
        }
    }
    const int error = errno;
    ::close(descriptor);
    if (error != ENOSPC) {
        throw std::runtime_error("the filler stopped before the file system was full: " +
                                 std::string(std::strerror(error)));
    }
}

void SmallFileSystem::free() const {
    std::filesystem::remove(filler());
}

}  // namespace korvane::testing
