/*
 * Decides whether the running executable lies in a short-lived place, using prefix tests on its
 * normalized path. An environment variable turns the check off. The answer is false whenever the
 * executable's path cannot be read.
 */
#include "Korvane/shell/LocationCheck.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace korvane {
namespace {

bool liesUnder(std::string_view path, std::string folder) {
    // A temporary folder of "/" would cover every place.
    if (folder.empty() || folder == "/") {
        return false;
    }
    // With the slash appended, "/tmpx/a" fails a test for "/tmp", which a bare prefix test would
    // pass.
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    return path.starts_with(folder);
}

}  // namespace

bool isTemporaryLocation(const std::filesystem::path& executable,
                         const std::optional<std::string>& temporaryDirectory) {
    // lexically_normal() folds "." and ".." without touching the disk, so "/opt/../tmp/k" becomes
    // "/tmp/k" and is caught.
    const std::string path = executable.lexically_normal().string();
    constexpr std::array<std::string_view, 3> removable{"/tmp/", "/media/", "/run/media/"};
    for (const auto folder : removable) {
        if (liesUnder(path, std::string(folder))) {
            return true;
        }
    }
    if (temporaryDirectory &&
        liesUnder(path, std::filesystem::path(*temporaryDirectory).lexically_normal().string())) {
        return true;
    }
    // The marker may appear anywhere in the path, not only at its start.
    return path.find("/.mount_") != std::string::npos;
}

bool runsFromTemporaryLocation() {
    const char* skip = std::getenv("KORVANE_NO_LOCATION_CHECK");
    if (skip != nullptr && std::string_view(skip) == "1") {
        return false;
    }
    std::error_code error;
    // The link names the executable's actual file, so a symlink in a lasting place that points
    // into /tmp still counts.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return false;
    }
    const char* temporary = std::getenv("TMPDIR");
    // An empty $TMPDIR is treated like an unset one.
    return isTemporaryLocation(executable, temporary != nullptr && *temporary != '\0'
                                               ? std::optional<std::string>(temporary)
                                               : std::nullopt);
}

}  // namespace korvane
