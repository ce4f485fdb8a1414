#pragma once

#include <filesystem>
#include <string>

namespace korvane {

// The folder that holds the command-line tool `kovo`: the folder of the running application's
// executable, since the tool is installed beside it (and every program of a build lands in one
// bin/ folder). Given the executable's path, returns its folder as a path text without a
// trailing slash ("/" for a program in the root folder).
std::string helperToolDirectory(const std::filesystem::path& executablePath);

// The same for the running process, whose executable /proc/self/exe names. Evaluated anew on
// every call, so the texts follow the application when it is moved. Throws FileSystemError
// when the link cannot be read.
std::string helperToolDirectory();

}  // namespace korvane
