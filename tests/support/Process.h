#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string standardOutput;
    std::string standardError;
};

struct ProcessOptions {
    std::string standardInput;  // written to the child's standard input, then closed
    // Variables set (value) or removed (nullopt) on top of this process's environment.
    std::map<std::string, std::optional<std::string>> environment;
    std::optional<std::filesystem::path> workingDirectory;
};

// This process's environment as "NAME=value" entries, with `changes` set (value) or removed
// (nullopt) on top.
std::vector<std::string> environmentWith(
    const std::map<std::string, std::optional<std::string>>& changes);

// Runs `arguments` (arguments[0] is the program path) to its end and collects its output.
ProcessResult runProcess(const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

// Path of a program built into the build tree's bin/ folder (for example "kovo").
std::filesystem::path builtProgram(const std::string& name);

// Runs the built kovo with `arguments`.
ProcessResult runKovo(const std::vector<std::string>& arguments,
                      const ProcessOptions& options = {});

// The process number a program wrote into `file` as one whole line. None while the file is
// empty or half written, or when it names no process above 1: a number read too early must
// never become kill(0, …) or kill(-1, …), which would signal the test's own process group or
// every process.
std::optional<int> processNumberIn(const std::filesystem::path& file);

}  // namespace korvane::testing
