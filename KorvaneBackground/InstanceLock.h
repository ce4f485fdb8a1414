#pragma once

#include <filesystem>
#include <optional>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane::background {

// The one agent of a container: an exclusive lock on the instance file for the holder's whole
// life, the file holding the holder's process id (which the login-item control reads to stop
// the agent). The system releases the lock however the process ends.
class InstanceLock {
  public:
    // Locks `file` (creating it and its folder) and writes this process's id into it. None
    // when another process holds the lock. Throws FileSystemError when the file cannot be
    // created, locked or written.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& file);

    // Empties the file while still holding the lock, so that no stale id outlives the agent.
    ~InstanceLock();
    InstanceLock(InstanceLock&&) noexcept = default;
    InstanceLock& operator=(InstanceLock&&) noexcept = default;

  private:
    explicit InstanceLock(FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

    FileDescriptor descriptor_;
};

}  // namespace korvane::background
