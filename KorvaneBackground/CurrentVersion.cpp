#include "KorvaneBackground/CurrentVersion.h"

#include <string>
#include <string_view>
#include <system_error>

#include "KorvaneKit/platform/Logger.h"

namespace korvane::background {

std::optional<std::filesystem::path> runningExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return path;
}

std::optional<bool> isCurrentVersionRunning(
    const std::optional<std::filesystem::path>& bundleExecutable,
    const std::function<std::optional<std::filesystem::path>()>& runningExecutable) {
    const auto& log = Logger::application();
    if (!bundleExecutable) {
        log.error("couldn't find bundle executable path");
        return std::nullopt;
    }
    const auto running = runningExecutable();
    if (!running) {
        log.error("couldn't find running executable path, possible moved to trush");
        return false;
    }
    log.debug("bundle executable path: {}, current executable path: {}",
              Public(bundleExecutable->string()), Public(running->string()));
    // The kernel marks an executable that is gone from its path; the path read at start may
    // already carry the mark, and then no path runs this version any more.
    constexpr std::string_view deleted = " (deleted)";
    const std::string text = running->string();
    const bool isDeleted = text.size() >= deleted.size() &&
                           std::string_view(text).substr(text.size() - deleted.size()) == deleted;
    return !isDeleted && *running == *bundleExecutable;
}

}  // namespace korvane::background
