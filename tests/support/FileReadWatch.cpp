/*
 * Uses inotify on one folder to report close events of files that were open without writing.
 * waitForRead consumes queued events until it sees one for the named file, waiting in poll while
 * the queue is empty.
 */
#include "support/FileReadWatch.h"

#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

namespace korvane::testing {

FileReadWatch::FileReadWatch(const std::filesystem::path& folder)
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!inotify_.isOpen() ||
        ::inotify_add_watch(inotify_.get(), folder.c_str(), IN_CLOSE_NOWRITE | IN_ONLYDIR) < 0) {
        throw std::runtime_error("cannot watch " + folder.string());
    }
}

bool FileReadWatch::waitForRead(const std::string& name, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // Room for sixteen events even with the longest names, aligned so the bytes can be read as
        // inotify_event.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        const ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // An event takes its header plus len bytes of padded name.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // len is 0 for an event on the watched folder itself, which has no name to compare.
            if (event->len > 0 && name == event->name) {
                return true;
            }
        }
        if (length > 0) {
            // A nonempty read may have left more events queued, so the queue is read again before
            // any waiting.
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            return false;
        }
        pollfd readable{inotify_.get(), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()) + 1);
    }
}

}  // namespace korvane::testing
