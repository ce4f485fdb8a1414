#include "KorvaneKit/platform/FolderWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

std::atomic<int64_t> fallbackNanoseconds{std::chrono::nanoseconds(2s).count()};

// A file system stamps changes with a clock that advances in ticks, so an entry changed again
// within the tick of a look keeps the times that look saw. An entry whose change time lies this
// close to a look counts as changed at the next look too.
constexpr int64_t clockTickNanoseconds = std::chrono::nanoseconds(100ms).count();

// Not IN_CREATE unless a folder asks for it: a file made by a writer is also closed after
// writing, and a post is then one event, not two.
constexpr uint32_t watchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                   IN_EXCL_UNLINK;

const Logger& log() {
    static const Logger logger(Logger::korvaneSubsystem(), "FolderWatch");
    return logger;
}

// The system is out of what a watch needs, for this user or this process; a look works
// without any of it.
bool isResourceRefusal(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOSPC;
}

std::string secondsText(std::chrono::steady_clock::duration interval) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::chrono::duration<double>(interval).count());
    return text;
}

int64_t nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The watches of the process that look instead of being told, by what they watch: a refusal is
// logged when the first of them starts looking, and its end when the last of them stops.
class Refusals {
  public:
    void begin(const std::string& watched, int error) {
        std::lock_guard lock(mutex_);
        if (count_[watched]++ == 0) {
            log().error("cannot watch {} for changes: {}; looking every {} s instead",
                        Public(watched), Public(std::strerror(error)),
                        Public(secondsText(FolderWatch::fallbackInterval())));
        }
    }
    void end(const std::string& watched, bool watchWorks) {
        std::lock_guard lock(mutex_);
        const auto found = count_.find(watched);
        if (found == count_.end() || --found->second > 0) {
            return;
        }
        count_.erase(found);
        if (watchWorks) {
            log().notice("watching {} for changes again", Public(watched));
        }
    }

  private:
    std::mutex mutex_;
    std::map<std::string, int> count_;
};

Refusals& refusals() {
    static Refusals instance;
    return instance;
}

struct EntryState {
    ino_t inode = 0;
    off_t size = 0;
    mode_t mode = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    // Changed too close to the look to tell a later change apart.
    bool recent = false;

    bool sameAs(const EntryState& other) const {
        return inode == other.inode && size == other.size && mode == other.mode &&
               modified == other.modified && changed == other.changed;
    }
};

using Snapshot = std::map<std::string, EntryState>;

}  // namespace

struct FolderWatch::Impl {
    std::vector<Folder> folders;
    Changed changed;
    std::string watched;  // the folders, for the log

    std::mutex mutex;
    std::condition_variable wakeUp;
    std::atomic<bool> stopped = false;
    // An eventfd written once to end the wait for events; made under `mutex`, closed only with
    // the watch.
    FileDescriptor wake;
    // Touched only by the watch's thread once it runs.
    FileDescriptor inotify;
    std::map<int, size_t> watchedFolders;  // by inotify watch descriptor
    bool refused = false;
    std::atomic<bool> polling = false;
    std::vector<std::optional<Snapshot>> snapshots;
    std::thread thread;

    ~Impl() {
        if (refused) {
            refusals().end(watched, false);
        }
    }

    bool isRelevant(size_t folder, std::string_view name) const {
        const auto& relevant = folders[folder].relevant;
        return !relevant || relevant(name);
    }

    // Sets up inotify on every folder. Returns 0, or the error and the folder it stopped at;
    // nothing is left set up then.
    std::pair<int, size_t> setUpInotify() {
        FileDescriptor descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!descriptor.isOpen()) {
            return {errno, 0};
        }
        std::map<int, size_t> watches;
        for (size_t folder = 0; folder < folders.size(); ++folder) {
            const int watch =
                ::inotify_add_watch(descriptor.get(), folders[folder].path.c_str(),
                                    watchedEvents | (folders[folder].creations ? IN_CREATE : 0));
            if (watch < 0) {
                return {errno, folder};
            }
            watches[watch] = folder;
        }
        {
            std::lock_guard lock(mutex);
            if (!wake.isOpen()) {
                wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
                if (!wake.isOpen()) {
                    return {errno, 0};
                }
            }
        }
        inotify = std::move(descriptor);
        watchedFolders = std::move(watches);
        return {0, 0};
    }

    // The relevant entries of one folder now; none when the folder cannot be read for want of
    // descriptors or memory, so that the look before still counts.
    std::optional<Snapshot> look(size_t folder) const {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const int64_t recentAfter = nanoseconds(now) - clockTickNanoseconds;
        Snapshot snapshot;
        const FileDescriptor directory(
            ::open(folders[folder].path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!directory.isOpen()) {
            if (isResourceRefusal(errno)) {
                return std::nullopt;
            }
            return snapshot;  // gone, or not readable: no entries
        }
        // fdopendir takes its own descriptor, so that the one above stays for fstatat.
        DIR* entries = ::fdopendir(::dup(directory.get()));
        if (entries == nullptr) {
            return std::nullopt;
        }
        while (const dirent* entry = ::readdir(entries)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == ".." || !isRelevant(folder, name)) {
                continue;
            }
            struct stat status {};
            if (::fstatat(directory.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;  // gone meanwhile
            }
            EntryState state{status.st_ino,
                             status.st_size,
                             status.st_mode,
                             nanoseconds(status.st_mtim),
                             nanoseconds(status.st_ctim),
                             false};
            state.recent = state.changed > recentAfter || state.modified > recentAfter;
            snapshot.emplace(name, state);
        }
        ::closedir(entries);
        return snapshot;
    }

    // Looks at every folder and adds the names that changed since the last look.
    void lookForChanges(std::vector<std::string>& names) {
        for (size_t folder = 0; folder < folders.size(); ++folder) {
            auto now = look(folder);
            if (!now) {
                continue;
            }
            auto& before = snapshots[folder];
            if (before) {
                for (const auto& [name, state] : *now) {
                    const auto found = before->find(name);
                    if (found == before->end() || found->second.recent ||
                        !found->second.sameAs(state)) {
                        names.push_back(name);
                    }
                }
                for (const auto& [name, state] : *before) {
                    if (!now->contains(name)) {
                        names.push_back(name);
                    }
                }
            }
            before = std::move(now);
        }
    }

    // Starts looking instead of being told; `error` is the refusal, 0 when a folder went.
    void startLooking(int error) {
        inotify.reset();
        polling = true;
        if (error != 0 && !refused) {
            refused = true;
            refusals().begin(watched, error);
        } else if (error == 0) {
            log().debug("{} went away; looking for it every {} s", Public(watched),
                        Public(secondsText(fallbackInterval())));
        }
        std::vector<std::string> ignored;
        lookForChanges(ignored);
    }

    // Waits for the next look; false once stopped.
    bool waitForLook() {
        std::unique_lock lock(mutex);
        const auto interval = std::chrono::nanoseconds(fallbackNanoseconds.load());
        wakeUp.wait_for(lock, interval, [&] { return stopped.load(); });
        return !stopped;
    }

    // One look of a watch without inotify: inotify is tried first, so that no change falls
    // between the look and the watch.
    void lookAgain() {
        const int error = setUpInotify().first;
        std::vector<std::string> names;
        lookForChanges(names);
        if (error == 0) {
            polling = false;
            if (std::exchange(refused, false)) {
                refusals().end(watched, true);
            }
            // The snapshots belong to the looking; the next one starts afresh.
            std::fill(snapshots.begin(), snapshots.end(), std::nullopt);
        }
        deliver(names);
    }

    // Waits for events and delivers them; false once stopped.
    bool waitForEvents() {
        pollfd polls[2] = {{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
        if (::poll(polls, 2, -1) < 0) {
            if (errno != EINTR) {
                // The descriptors broke: look instead, and say that anything may have changed.
                startLooking(0);
                std::vector<std::string> unknown{""};
                deliver(unknown);
            }
            return !stopped;
        }
        if (polls[1].revents != 0 || stopped) {
            return false;
        }
        std::vector<std::string> names;
        bool folderGone = false;
        readEvents(names, folderGone);
        if (folderGone) {
            startLooking(0);
        }
        deliver(names);
        return true;
    }

    // Reads every queued event, so that a burst already in the queue is delivered once.
    void readEvents(std::vector<std::string>& names, bool& folderGone) {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        while (true) {
            const ssize_t length = ::read(inotify.get(), buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && errno != EAGAIN && errno != EINTR) {
                    folderGone = true;  // the descriptor broke: look instead
                    names.emplace_back();
                }
                return;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                    folderGone = true;
                }
                if (event->len == 0) {
                    // Lost events, or a change of a folder itself.
                    names.emplace_back();
                    continue;
                }
                const std::string name(event->name);
                const auto folder = watchedFolders.find(event->wd);
                if (folder == watchedFolders.end() || isRelevant(folder->second, name)) {
                    names.push_back(name);
                }
            }
        }
    }

    void deliver(std::vector<std::string>& names) {
        std::vector<std::string> distinct;
        for (auto& name : names) {
            if (std::find(distinct.begin(), distinct.end(), name) == distinct.end()) {
                distinct.push_back(std::move(name));
            }
        }
        for (const auto& name : distinct) {
            if (stopped) {
                return;
            }
            try {
                changed(name);
            } catch (...) {
                // The watch only signals; a failing receiver must not end it.
            }
        }
    }

    void run() {
        while (!stopped) {
            if (inotify.isOpen()) {
                if (!waitForEvents()) {
                    return;
                }
            } else {
                if (!waitForLook()) {
                    return;
                }
                lookAgain();
            }
        }
    }
};

FolderWatch::FolderWatch(std::vector<Folder> folders, Changed changed)
    : impl_(std::make_shared<Impl>()) {
    auto& impl = *impl_;
    for (size_t folder = 0; folder < folders.size(); ++folder) {
        impl.watched += (folder == 0 ? "" : ", ") + folders[folder].path.string();
    }
    impl.folders = std::move(folders);
    impl.changed = std::move(changed);
    impl.snapshots.resize(impl.folders.size());
    // Set up before the thread starts: the kernel queues every later change for us even
    // before the thread first reads, or the first look is taken now.
    if (const auto [error, folder] = impl.setUpInotify(); error != 0) {
        if (!isResourceRefusal(error)) {
            throw FolderWatchError("cannot watch " + impl.folders.at(folder).path.string() + ": " +
                                   std::strerror(error));
        }
        impl.startLooking(error);
    }
    impl.thread = std::thread([impl = impl_] { impl->run(); });
}

FolderWatch::~FolderWatch() {
    cancel();
}

void FolderWatch::cancel() noexcept {
    const auto impl = std::move(impl_);
    if (!impl) {
        return;
    }
    {
        std::lock_guard lock(impl->mutex);
        impl->stopped = true;
        if (impl->wake.isOpen()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(impl->wake.get(), &one, sizeof one);
        }
    }
    impl->wakeUp.notify_all();
    if (impl->thread.get_id() == std::this_thread::get_id()) {
        impl->thread.detach();
    } else if (impl->thread.joinable()) {
        impl->thread.join();
    }
}

bool FolderWatch::isPolling() const {
    return impl_ && impl_->polling;
}

void FolderWatch::setFallbackInterval(std::chrono::steady_clock::duration interval) {
    fallbackNanoseconds = std::max<int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(interval).count(), 1'000'000);
}

std::chrono::steady_clock::duration FolderWatch::fallbackInterval() {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(fallbackNanoseconds.load()));
}

bool touchForWatchers(const std::filesystem::path& file) noexcept {
    // Truncating sets the times, which a watch that looks needs, and tells inotify only
    // IN_MODIFY, which no watch asks for: a watch that is told sees one close after writing.
    const int descriptor =
        ::open(file.c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

}  // namespace korvane
