/*
 * Adds an inotify watch to each folder and opens a nonblocking eventfd, then starts a thread that
 * polls both. The thread reads batches of inotify events and passes each event's name to the
 * callback. The destructor writes to the eventfd to end the loop and then joins the thread.
 * Exceptions from the callback are swallowed.
 */
#include "KorvaneKit/platform/cloud/FolderWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "KorvaneKit/platform/cloud/CloudError.h"

namespace korvane::cloud {

FolderWatch::FolderWatch(const std::vector<std::filesystem::path>& folders,
                         std::function<void(const std::string&)> changed)
    : changed_(std::move(changed)),
      inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Both descriptors are needed: without the eventfd the destructor would have no way to wake
    // the thread out of poll.
    if (!inotify_.isOpen() || !stop_.isOpen()) {
        throw CloudError(code::internalError,
                         std::string("cannot watch folders: ") + std::strerror(errno));
    }
    for (const auto& folder : folders) {
        const uint32_t mask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                              IN_ATTRIB | IN_ONLYDIR;
        if (::inotify_add_watch(inotify_.get(), folder.c_str(), mask) < 0) {
            throw CloudError(code::internalError,
                             "cannot watch " + folder.string() + ": " + std::strerror(errno));
        }
    }
    // The thread starts only after every watch was added, so a throw above never leaves a running
    // thread behind.
    thread_ = std::thread([this] { run(); });
}

FolderWatch::~FolderWatch() {
    const uint64_t one = 1;
    // Writing 1 makes the eventfd readable; poll reports it on fds[1] and run() returns, so join()
    // can finish.
    [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
}

void FolderWatch::run() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    while (true) {
        std::array<pollfd, 2> fds{pollfd{inotify_.get(), POLLIN, 0},
                                  pollfd{stop_.get(), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Stop is checked before reading, so a pending stop ends the loop even while inotify
        // events keep arriving.
        if (fds[1].revents != 0) {
            return;
        }
        const ssize_t length = ::read(inotify_.get(), buffer.data(), buffer.size());
        // With a nonblocking descriptor, a read that finds nothing returns -1 with EAGAIN; the
        // loop then simply polls again.
        if (length <= 0) {
            continue;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            // An event without a name, such as the queue-overflow event inotify sends when it
            // dropped events, is passed on as an empty name.
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            try {
                changed_(name);
            } catch (...) {
                // The watcher only signals; a failing receiver must not end the watch.
            }
            // Each record is the fixed inotify_event header followed by len bytes of padded name,
            // so this steps to the next event in the batch.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace korvane::cloud
