#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

// Whether the program at `executable` runs from a place that may be gone tomorrow: under
// /tmp/, `temporaryDirectory` ($TMPDIR), /media/ or /run/media/ (a removable disk), or inside
// a "/.mount_" folder (a self-mounting bundle). The shell setup would then point there.
bool isTemporaryLocation(const std::filesystem::path& executable,
                         const std::optional<std::string>& temporaryDirectory);

// The check for this process (/proc/self/exe and $TMPDIR), false when
// KORVANE_NO_LOCATION_CHECK=1 or the program's path cannot be read.
bool runsFromTemporaryLocation();

}  // namespace korvane
