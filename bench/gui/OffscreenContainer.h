#pragma once

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace korvane::bench {

// The environment variable `name`; without it, `program` says so and the process ends with 2.
inline std::string requiredEnvironment(const char* program, const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        std::cerr << program << ": " << name << " is not set\n";
        std::exit(2);
    }
    return value;
}

// A container in `work` whose database is the fixture copy `database`, so that the application
// finds it, with configuration and runtime folders of its own beside it (all named after
// `prefix`), and Qt offscreen.
inline void prepareContainer(const std::filesystem::path& work,
                             const std::filesystem::path& database, const std::string& prefix) {
    const auto container = work / (prefix + "-container");
    std::filesystem::create_directories(container / "Korvane");
    std::filesystem::permissions(container, std::filesystem::perms::owner_all);
    std::filesystem::permissions(container / "Korvane", std::filesystem::perms::owner_all);
    const auto link = container / "Korvane" / "db.sqlite";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(database, link);
    ::setenv("KORVANE_CONTAINER", container.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (work / (prefix + "-config")).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto runtime = work / (prefix + "-runtime");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

}  // namespace korvane::bench
