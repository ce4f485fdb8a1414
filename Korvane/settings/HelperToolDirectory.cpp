#include "Korvane/settings/HelperToolDirectory.h"

#include <system_error>

#include "KorvaneKit/platform/Paths.h"

namespace korvane {

// Example: "/opt/korvane/bin/app" gives "/opt/korvane/bin"; a program directly in the root gives
// "/", which the size test keeps from being trimmed to an empty text.
std::string helperToolDirectory(const std::filesystem::path& executablePath) {
    std::string folder = executablePath.parent_path().string();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string helperToolDirectory() {
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing; it is turned
    // into FileSystemError with the system's message.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw FileSystemError("The location of the running program cannot be read: " +
                              error.message());
    }
    return helperToolDirectory(executable);
}

}  // namespace korvane
