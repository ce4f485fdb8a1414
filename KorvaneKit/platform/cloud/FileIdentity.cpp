/*
 * Reads a path's device, inode and, where the file system reports it, birth time through statx, so
 * a caller can tell whether a path still names the file it opened.
 */
#include "KorvaneKit/platform/cloud/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace korvane::cloud {

std::string FileIdentity::describe() const {
    return "file " + std::to_string(inode) + " of device " + std::to_string(device);
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info) != 0) {
        return std::nullopt;
    }
    FileIdentity identity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, 0};
    // statx may leave the birth time out of stx_mask; bornNanoseconds then stays 0, which the
    // comparison treats as one more field.
    if ((info.stx_mask & STATX_BTIME) != 0) {
        identity.bornNanoseconds =
            static_cast<int64_t>(info.stx_btime.tv_sec) * 1'000'000'000 + info.stx_btime.tv_nsec;
    }
    return identity;
}

}  // namespace korvane::cloud
