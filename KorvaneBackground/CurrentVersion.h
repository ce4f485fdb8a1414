#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace korvane::background {

// The path of this process's executable as the kernel reports it now: a moved executable
// shows its new path, a deleted or replaced one (an upgrade) the old path followed by
// " (deleted)". None when it cannot be read.
std::optional<std::filesystem::path> runningExecutablePath();

// Whether the executable this agent was started from still runs it: true when
// `runningExecutable` (read now) equals `bundleExecutable` (read at start) and is not deleted;
// false when it differs or cannot be read; none when `bundleExecutable` is unknown. Each case
// is logged.
std::optional<bool> isCurrentVersionRunning(
    const std::optional<std::filesystem::path>& bundleExecutable,
    const std::function<std::optional<std::filesystem::path>()>& runningExecutable =
        runningExecutablePath);

}  // namespace korvane::background
