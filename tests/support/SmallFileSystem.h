#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TemporaryDirectory.h"

namespace korvane::testing {

// A tmpfs of its own, mounted on a fresh folder while the object lives, that a test fills to
// make writes there fail as on a full disk (ENOSPC, "database or disk is full"). Mounting
// needs root (CI runs as root); a test asks mounted() and skips without it.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(size_t bytes = 4 * 1024 * 1024);
    // Unmounts (lazily, should a file still be open there) and removes the folder.
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Why it could not be mounted; none once it is.
    const std::optional<std::string>& mountFailure() const { return failure_; }
    bool mounted() const { return !failure_; }

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

    // Takes every free byte with a filler file; nothing written afterwards grows a file.
    void fill() const;
    // Gives the filler's space back.
    void free() const;

  private:
    std::filesystem::path filler() const { return folder_ / ".filler"; }

    TemporaryDirectory folder_;
    std::optional<std::string> failure_;
};

}  // namespace korvane::testing
