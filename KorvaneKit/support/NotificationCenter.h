#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace korvane {

// Named announcements within one process: observers register for a name, and a post calls
// every observer of that name synchronously, on the posting thread, before it returns. Posts
// carry no payload and never cross a process boundary (ProcessNotification does that).
// Thread-safe.
class NotificationCenter {
  public:
    using Observer = std::function<void()>;

    // The center every part of the process shares.
    static NotificationCenter& defaultCenter();

    // Calls `observer` for every later post of `name` until the returned handle goes. Once the
    // handle is gone the observer is never called again (a post running on another thread is
    // waited for). An observer must not post, nor add or drop an observer.
    [[nodiscard]] std::shared_ptr<void> addObserver(const std::string& name, Observer observer);

    // Calls the observers of `name` in the order they were added.
    void post(const std::string& name);

  private:
    void removeObserver(int token);

    // One lock for the table and the calls, so that a dropped observer is never called after
    // its handle went.
    std::mutex mutex_;
    std::multimap<std::string, std::pair<int, Observer>> observers_;
    int nextToken_ = 0;
};

}  // namespace korvane
