#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A folder could not be watched for a reason of its own (missing, not a folder, not
// readable), not for want of the system's watch resources.
class FolderWatchError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Watches the entries of a few folders and calls `changed` with the name of each entry that
// was written (closed after writing), moved, removed or had its mode or times changed. `changed`
// runs on the watch's own thread, one call at a time; an empty name means changes may have been
// lost and anything may have changed. Delivery may coalesce a burst into fewer calls and may report
// an entry that did not change; a change made after the constructor returned is never lost while
// the watch lives.
//
// The watch uses inotify. When the system refuses it (the user's inotify instances or watches
// are used up, or the process's descriptors or memory), or a watched folder goes away, the
// watch looks at the folders every fallbackInterval() instead, comparing each entry's inode,
// size and times with the look before, and tries inotify again at each look. A refusal is
// logged once per folder and process, and its end once too.
class FolderWatch {
  public:
    struct Folder {
        std::filesystem::path path;
        // The entries that count; every entry when empty. Called on the watch's thread.
        std::function<bool(std::string_view name)> relevant;
        // Also reports an entry made (a symbolic link or a folder, which no writer closes),
        // so that a file a writer makes may be reported twice.
        bool creations = false;
    };
    using Changed = std::function<void(const std::string& name)>;

    // Starts watching. Throws FolderWatchError when a folder cannot be watched for a reason of
    // its own; never for want of watch resources.
    FolderWatch(std::vector<Folder> folders, Changed changed);
    // Cancels.
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Stops delivery: after cancel() returns (called from any other thread), `changed` is not
    // running and never runs again. Called from inside `changed` it takes effect when that
    // returns. Idempotent.
    void cancel() noexcept;

    // Whether the watch looks at the folders now instead of being told by inotify.
    bool isPolling() const;

    // How often a watch without inotify looks at its folders: 2 s unless set. A program sets
    // it once, before it watches anything (the agent: its activity interval); watches already
    // looking take the new interval after their next look.
    static void setFallbackInterval(std::chrono::steady_clock::duration interval);
    static std::chrono::steady_clock::duration fallbackInterval();

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Opens `file` for writing, emptying it (creating it with mode 0600 when missing), and closes
// it: what a watch told by inotify sees as one close after writing, and a watch that looks as
// new times. Meant for files that only signal and hold nothing; follows no link and does not
// block on a FIFO. Returns false, with errno set, when the file cannot be opened.
bool touchForWatchers(const std::filesystem::path& file) noexcept;

}  // namespace korvane
