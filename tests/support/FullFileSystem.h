#pragma once

#include <filesystem>
#include <string>

#include "support/TemporaryDirectory.h"

namespace korvane::testing {

// A small file system of its own (a tmpfs mounted on a fresh folder) whose every block is
// taken, as a full disk is: making an empty file there works, writing a byte into one fails
// with ENOSPC. Unmounted on destruction. Mounting needs root, which CI is; elsewhere
// isAvailable() is false and why() says so.
class FullFileSystem {
  public:
    FullFileSystem();
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool isAvailable() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

    // Frees the blocks again (the disk has room) or takes them all back.
    void makeRoom();
    void fill();

  private:
    TemporaryDirectory folder_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace korvane::testing
