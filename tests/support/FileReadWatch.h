#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane::testing {

// Watches a folder for files that were opened for reading only and closed again, so that a
// test can wait until the code under test has read a file instead of guessing how long that
// takes.
class FileReadWatch {
  public:
    // Throws std::runtime_error when the folder cannot be watched.
    explicit FileReadWatch(const std::filesystem::path& folder);

    // Waits until the file `name` of the folder has been read and closed since the watch
    // began or since the last read this reported; false when `limit` passes first.
    bool waitForRead(const std::string& name,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));

  private:
    FileDescriptor inotify_;
};

}  // namespace korvane::testing
