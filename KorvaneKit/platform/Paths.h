#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

// A folder of the container could not be found, created or trusted.
class FileSystemError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace paths {

// The application group that every program of the system shares.
std::string groupContainerID();

// The shared container: $KORVANE_CONTAINER when set, else $XDG_DATA_HOME/korvane, else
// ~/.local/share/korvane. A container found through XDG_DATA_HOME or HOME that belongs to
// another user (a program run through sudo) is not used; the effective user's own, under the
// home directory of the password database, takes its place. A $KORVANE_CONTAINER that belongs
// to another user (or lies in a folder of another user) is refused: throws FileSystemError
// naming that folder. Creates nothing.
std::filesystem::path containerDirectory();

// The folder of the shared database, "Korvane" inside the container. Created (mode 0700,
// with missing parents) when absent; throws FileSystemError, naming the folder and the
// system's reason, when it cannot be looked at or created, is not a folder, or belongs to
// another user.
std::filesystem::path korvaneDataDirectory();
// The same folder inside another container.
std::filesystem::path korvaneDataDirectory(const std::filesystem::path& container);

// A file in korvaneDataDirectory(): the base name and, when given, a dot and
// the extension. Does not create the folder.
std::filesystem::path korvaneDataDirectoryFile(std::string_view name,
                                               const std::optional<std::string_view>& extension);

// The folder of the log files, "Logs" inside the container; created (mode 0700) when absent.
std::filesystem::path logsDirectory();

// Creates the container and its "Korvane" and "Logs" folders (mode 0700) that are missing,
// with the checks of korvaneDataDirectory(). The programs call it at their start, before
// anything opens a store in them: on a fresh account no folder exists yet. kovo, which runs
// after every command, does not: the one store it opens makes its own folder. Throws
// FileSystemError as korvaneDataDirectory() does.
void createContainerFolders();

// Appended to the base name of the application's notebook store.
inline constexpr std::string_view dbFileSuffix = "";

// The real user's home directory from the password database, else $HOME. Computed once.
const std::string& userHomeDirectoryPath();

// Creates a folder and its missing parents with mode 0700; throws FileSystemError when a
// folder on the way cannot be looked at or created, or is not a folder.
void createPrivateDirectories(const std::filesystem::path& folder);

// Creates `file` empty with mode 0600 unless something is there already, and returns whether
// it did. An existing file is never opened: closing any descriptor of a file drops every lock
// this process holds on it, SQLite's included, so a database that other connections of this
// process may have open is left to SQLite. Throws std::system_error with the system's reason
// when the file is missing and cannot be created.
bool createPrivateFileIfMissing(const std::filesystem::path& file);

}  // namespace paths

// `text` with a leading home directory replaced by "~". The home directory matches only as
// a whole path component and case-sensitively, as Linux file names are.
std::string abbreviatingUserHome(std::string_view text, std::string_view home);
std::string abbreviatingUserHome(std::string_view text);

}  // namespace korvane
