#pragma once

#include <filesystem>
#include <string_view>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane::runningApplications {

// Marks this process as a running instance of the program `bundleIdentifier` for as long as
// the object lives: a shared lock on "run/<bundleIdentifier>.lock" in the container, which
// the system also releases when the process ends in any other way.
class Presence {
  public:
    // Throws FileSystemError when the identifier cannot name a file or the lock file cannot
    // be created or locked.
    explicit Presence(std::string_view bundleIdentifier);

  private:
    FileDescriptor lock_;
};

// Whether some process of this user holds a Presence for `bundleIdentifier` (this process
// included). Never throws; false when it cannot tell.
bool isRunning(std::string_view bundleIdentifier) noexcept;
// The same for the container whose "run" folder is `runFolder`.
bool isRunningIn(const std::filesystem::path& runFolder,
                 std::string_view bundleIdentifier) noexcept;

}  // namespace korvane::runningApplications
