#include "Korvane/shell/SyncStoreFile.h"

#include <cstdlib>
#include <system_error>

#include "KorvaneKit/platform/Paths.h"

namespace korvane {

std::filesystem::path syncStoreFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path folder =
        config != nullptr && *config == '/'
            ? std::filesystem::path(config)
            : std::filesystem::path(paths::userHomeDirectoryPath()) / ".config";
    return folder / "korvane" / "cloud.json";
}

bool syncStoreIsNamed() {
    std::error_code error;
    // A file that cannot be looked at counts as named: the agent's log then says what is wrong.
    const auto status = std::filesystem::status(syncStoreFile(), error);
    return status.type() != std::filesystem::file_type::not_found;
}

}  // namespace korvane
