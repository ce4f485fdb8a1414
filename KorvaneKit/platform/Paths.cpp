#include "KorvaneKit/platform/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "KorvaneKit/Configuration.h"

namespace fs = std::filesystem;

namespace korvane {
namespace {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> passwordDatabaseHome(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr || *result->pw_dir == '\0') {
        return std::nullopt;
    }
    return std::string(result->pw_dir);
}

// Whether a folder that may not exist yet is ours to use: the nearest existing ancestor
// must belong to the effective user, unless it is a shared sticky folder such as /tmp. Gives
// the folder that stands in the way, or nothing when there is none.
std::optional<fs::path> foreignFolderOnTheWay(const fs::path& folder) {
    fs::path current = folder;
    while (true) {
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            if (current != folder && (info.st_mode & S_ISVTX) != 0) {
                return std::nullopt;
            }
            return info.st_uid == ::geteuid() ? std::nullopt : std::optional(current);
        }
        if (!current.has_relative_path()) {
            return folder;
        }
        current = current.parent_path();
    }
}

std::string errnoText(int error) {
    return std::strerror(error);
}

}  // namespace

namespace paths {

std::string groupContainerID() {
    return configuration::groupContainerIdentifier;
}

fs::path containerDirectory() {
    std::optional<fs::path> inherited;
    if (auto value = environmentValue("KORVANE_CONTAINER")) {
        // Named on purpose: when it cannot be used, the user hears about this folder, not
        // about one that was silently taken instead. A relative one would name another
        // folder in each working directory, and the programs of one container do not share one.
        const fs::path chosen(*value);
        if (!chosen.is_absolute()) {
            throw FileSystemError("KORVANE_CONTAINER names the relative folder “" + *value +
                                  "”: name it from the root (“/…”).");
        }
        if (const auto foreign = foreignFolderOnTheWay(chosen)) {
            throw FileSystemError("The folder “" + foreign->string() +
                                  "” belongs to another user.");
        }
        return chosen;
    }
    if (auto value = environmentValue("XDG_DATA_HOME"); value && value->front() == '/') {
        inherited = fs::path(*value) / "korvane";
    } else if (auto value = environmentValue("HOME")) {
        inherited = fs::path(*value) / ".local/share/korvane";
    }
    if (inherited) {
        std::error_code ignored;
        if (auto absolute = fs::absolute(*inherited, ignored); !ignored) {
            inherited = absolute;
        }
    }
    if (inherited && !foreignFolderOnTheWay(*inherited)) {
        return *inherited;
    }
    if (auto home = passwordDatabaseHome(::geteuid())) {
        return fs::path(*home) / ".local/share/korvane";
    }
    if (inherited) {
        return *inherited;
    }
    throw FileSystemError("Cannot find a folder for Korvane's data: the user has no home folder.");
}

void createPrivateDirectories(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            throw FileSystemError("“" + folder.string() + "” is not a folder.");
        }
        return;
    }
    // Only a folder that is not there is created; one that cannot be looked at (a parent
    // without search permission) is reported as it is.
    if (const int error = errno; error != ENOENT) {
        throw FileSystemError("Cannot open the folder “" + folder.string() +
                              "”: " + errnoText(error) + ".");
    }
    if (folder.has_relative_path() && folder.parent_path() != folder) {
        createPrivateDirectories(folder.parent_path());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw FileSystemError("Cannot create the folder “" + folder.string() +
                              "”: " + errnoText(errno) + ".");
    }
}

bool createPrivateFileIfMissing(const fs::path& file) {
    // Held until the new file's descriptor is closed, so that no connection of this process
    // can open the file and take a lock before that close would drop it.
    static std::mutex creating;
    const std::lock_guard lock(creating);
    const int descriptor =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw std::system_error(errno, std::generic_category(), file.string());
    }
    ::close(descriptor);
    return true;
}

fs::path korvaneDataDirectory() {
    return korvaneDataDirectory(containerDirectory());
}

fs::path korvaneDataDirectory(const fs::path& container) {
    const fs::path folder = container / "Korvane";
    createPrivateDirectories(folder);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        throw FileSystemError("Cannot read the folder “" + folder.string() +
                              "”: " + errnoText(errno) + ".");
    }
    if (!S_ISDIR(info.st_mode)) {
        throw FileSystemError("“" + folder.string() + "” is not a folder.");
    }
    if (info.st_uid != ::geteuid()) {
        throw FileSystemError("The folder “" + folder.string() + "” belongs to another user.");
    }
    return folder;
}

fs::path korvaneDataDirectoryFile(std::string_view name,
                                  const std::optional<std::string_view>& extension) {
    std::string fileName(name);
    if (extension) {
        fileName += ".";
        fileName += *extension;
    }
    return containerDirectory() / "Korvane" / fileName;
}

fs::path logsDirectory() {
    const fs::path folder = containerDirectory() / "Logs";
    createPrivateDirectories(folder);
    return folder;
}

void createContainerFolders() {
    const fs::path container = containerDirectory();
    korvaneDataDirectory(container);
    createPrivateDirectories(container / "Logs");
}

const std::string& userHomeDirectoryPath() {
    static const std::string home = [] {
        if (auto fromDatabase = passwordDatabaseHome(::getuid())) {
            return *fromDatabase;
        }
        return environmentValue("HOME").value_or("");
    }();
    return home;
}

}  // namespace paths

std::string abbreviatingUserHome(std::string_view text, std::string_view home) {
    if (home.empty() || text.size() < home.size() || text.substr(0, home.size()) != home) {
        return std::string(text);
    }
    const std::string_view rest = text.substr(home.size());
    if (!rest.empty() && rest.front() != '/') {
        return std::string(text);
    }
    std::string abbreviated = "~";
    abbreviated += rest;
    return abbreviated;
}

std::string abbreviatingUserHome(std::string_view text) {
    return abbreviatingUserHome(text, paths::userHomeDirectoryPath());
}

}  // namespace korvane
