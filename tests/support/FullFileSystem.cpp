#include "support/FullFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane::testing {
namespace {

const char* const fillerName = ".filler";

}  // namespace

FullFileSystem::FullFileSystem() {
    // Small, so that filling it is quick; room for a few hundred inodes.
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=256k,mode=0777") != 0) {
        why_ = std::string("cannot mount a small file system: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
    fill();
}

FullFileSystem::~FullFileSystem() {
    if (mounted_) {
        // Detached, so that a file a test still holds open does not keep it mounted for good.
        ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
}

void FullFileSystem::makeRoom() {
    ::unlink((folder_ / fillerName).c_str());
}

void FullFileSystem::fill() {
    const FileDescriptor filler(
        ::open((folder_ / fillerName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    const std::vector<char> block(4096, 'f');
    while (filler.isOpen() && ::write(filler.get(), block.data(), block.size()) > 0) {
    }
    // The last partial block, byte by byte.
    while (filler.isOpen() && ::write(filler.get(), block.data(), 1) > 0) {
    }
}

}  // namespace korvane::testing
