#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvane::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    // A fresh folder under `base` instead.
    explicit TemporaryDirectory(const std::filesystem::path& base);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for the lifetime of the object and
// restores the previous value afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A temporary container folder that KORVANE_CONTAINER points at while the object lives. The
// process's log file is reopened when the object is made and when it goes, so that entries
// logged meanwhile land in this container and not in one of an earlier test.
class TemporaryContainer {
  public:
    TemporaryContainer();
    ~TemporaryContainer();
    TemporaryContainer(const TemporaryContainer&) = delete;
    TemporaryContainer& operator=(const TemporaryContainer&) = delete;

    const std::filesystem::path& path() const { return directory_.path(); }
    // <container>/Korvane/db.sqlite
    std::filesystem::path databasePath() const;

  private:
    TemporaryDirectory directory_;
    ScopedEnvironment environment_;
};

}  // namespace korvane::testing
