#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane::cloud {

// Watches folders with inotify on a thread of its own and calls `changed` with the name of
// each entry that was created, written, moved, removed or had its mode changed. Destruction
// stops the thread and waits for it; `changed` never runs afterwards. An empty name means
// events were lost and anything may have changed.
class FolderWatch {
  public:
    // Throws CloudError (internal error) when a folder cannot be watched.
    FolderWatch(const std::vector<std::filesystem::path>& folders,
                std::function<void(const std::string& name)> changed);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

  private:
    void run();

    std::function<void(const std::string&)> changed_;
    FileDescriptor inotify_;
    FileDescriptor stop_;
    std::thread thread_;
};

}  // namespace korvane::cloud
