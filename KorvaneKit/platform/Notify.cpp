#include "KorvaneKit/platform/Notify.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane::notify {
namespace {

// Opening for writing and closing is what observers watch for (IN_CLOSE_WRITE); nothing is
// written, so a post never grows a file. O_NONBLOCK keeps a FIFO planted under the name from
// blocking the poster; O_NOFOLLOW keeps a planted link from redirecting the open.
bool touch(const std::filesystem::path& file) {
    const int descriptor = ::open(
        file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

std::string errnoText() {
    return std::strerror(errno);
}

}  // namespace

std::filesystem::path notificationDirectory() {
    return paths::containerDirectory() / "notify";
}

bool isValidName(std::string_view name) {
    return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void post(std::string_view name) noexcept {
    try {
        if (!isValidName(name)) {
            return;
        }
        const auto folder = notificationDirectory();
        const auto file = folder / name;
        if (touch(file) || errno != ENOENT) {
            return;
        }
        paths::createPrivateDirectories(folder);
        touch(file);
    } catch (...) {
        // A post is best effort: the receivers also poll or time out.
    }
}

// The watch and the thread of one registration. The thread keeps its own reference, so a
// registration cancelled from inside its handler can let the thread finish on its own.
struct Registration::Watcher {
    std::string name;
    std::function<void()> handler;
    FileDescriptor inotify;
    FileDescriptor wake;  // an eventfd written once to stop the thread
    std::atomic<bool> stopped{false};
    std::thread thread;

    void run() {
        pollfd polls[2] = {{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
        while (!stopped.load()) {
            if (::poll(polls, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (polls[1].revents != 0 || (polls[0].revents & POLLIN) == 0) {
                return;
            }
            bool posted = false;
            bool folderGone = false;
            drainEvents(posted, folderGone);
            if (posted && !stopped.load()) {
                try {
                    handler();
                } catch (...) {
                }
            }
            if (folderGone) {
                return;
            }
        }
    }

    // Reads every queued event, so that a burst already in the queue becomes one call.
    void drainEvents(bool& posted, bool& folderGone) {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        while (true) {
            const ssize_t length = ::read(inotify.get(), buffer, sizeof buffer);
            if (length <= 0) {
                return;  // EAGAIN: the queue is empty
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_Q_OVERFLOW) != 0) {
                    posted = true;  // events were dropped; ours may have been among them
                }
                if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                    folderGone = true;
                }
                if ((event->mask & IN_CLOSE_WRITE) != 0 && event->len > 0 &&
                    name == std::string_view(event->name)) {
                    posted = true;
                }
            }
        }
    }
};

Registration::Registration(std::string name, std::function<void()> handler)
    : name_(std::move(name)) {
    if (!isValidName(name_)) {
        throw NotifyError("“" + name_ + "” cannot name a notification.");
    }
    std::filesystem::path folder;
    try {
        folder = notificationDirectory();
        paths::createPrivateDirectories(folder);
    } catch (const FileSystemError& error) {
        throw NotifyError(error.what());
    }
    auto watcher = std::make_shared<Watcher>();
    watcher->name = name_;
    watcher->handler = std::move(handler);
    watcher->inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watcher->inotify.isOpen()) {
        throw NotifyError("Cannot watch for notifications: " + errnoText() + ".");
    }
    // The watch exists once this returns, so the kernel queues every later post for us even
    // before the thread first reads.
    if (::inotify_add_watch(watcher->inotify.get(), folder.c_str(),
                            IN_CLOSE_WRITE | IN_ONLYDIR | IN_EXCL_UNLINK) < 0) {
        throw NotifyError("Cannot watch the folder “" + folder.string() + "”: " + errnoText() +
                          ".");
    }
    watcher->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!watcher->wake.isOpen()) {
        throw NotifyError("Cannot watch for notifications: " + errnoText() + ".");
    }
    watcher->thread = std::thread([watcher] { watcher->run(); });
    watcher_ = std::move(watcher);
}

Registration::~Registration() {
    cancel();
}

Registration::Registration(Registration&& other) noexcept
    : name_(std::move(other.name_)), watcher_(std::move(other.watcher_)) {}

Registration& Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        cancel();
        name_ = std::move(other.name_);
        watcher_ = std::move(other.watcher_);
    }
    return *this;
}

void Registration::cancel() noexcept {
    const auto watcher = std::move(watcher_);
    if (!watcher) {
        return;
    }
    watcher->stopped.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(watcher->wake.get(), &one, sizeof one);
    if (watcher->thread.get_id() == std::this_thread::get_id()) {
        watcher->thread.detach();
    } else if (watcher->thread.joinable()) {
        watcher->thread.join();
    }
}

}  // namespace korvane::notify
