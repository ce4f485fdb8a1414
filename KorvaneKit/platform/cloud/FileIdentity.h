#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane::cloud {

// Which file a path names: a file removed, or replaced by another (a copy moved over it), is no
// longer the one a connection opened, although the connection goes on using it. The time the
// file was made tells apart two files that had the same inode number one after the other (a
// file system reuses the number of a file that is gone); 0 where the file system does not keep
// it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t bornNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;

    // "file <inode> of device <device>", for a log line.
    std::string describe() const;
};

// The identity of the entry at `path` itself (a link is not followed); none when there is none.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

}  // namespace korvane::cloud
