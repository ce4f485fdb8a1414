#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvane::agentSyncStatus {

// Why the background agent cannot sync, as it tells the application: one line in a file of the
// container's run/ folder, beside the agent's instance file. The agent writes it when sync
// cannot go on until the user mends something (the cloud set-up cannot be read, the store
// cannot be used, the account's key is unusable, the agent itself cannot start), and removes it
// when sync goes on again and when it stops on request; so the line outlives an agent that
// ended for its reason. What the agent overcomes itself (a store out of reach for a while, a
// watch the system refuses) is no such reason.

// "run/org.korvane.KorvaneBackground.stopped" in `container`.
std::filesystem::path file(const std::filesystem::path& container);

// Writes `reason` (atomically, mode 0600), or removes the file when `reason` is empty. Throws
// FileSystemError when it can do neither.
void write(const std::filesystem::path& container, const std::string& reason);

// The reason the file holds; none when there is no file, it is empty or it cannot be read.
std::optional<std::string> read(const std::filesystem::path& container);

}  // namespace korvane::agentSyncStatus
