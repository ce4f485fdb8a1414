#include "KorvaneKit/storage/WriterTurnstile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "KorvaneKit/storage/DatabaseLog.h"

namespace korvane {
namespace {

// How often a repeated writer looks whether the waiting writers are through. They ask SQLite
// for the lock at least every 100 ms, so the writer that waits for them loses little more.
constexpr std::chrono::milliseconds turnstileLookDelay{10};

constexpr int openFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;

// The file, created when missing with the database's mode and (for a process of root's
// acting on another user's database) its owner, so that every program of the database's
// owner can open it. -1 when it cannot be opened.
int openCreatingTurnstile(const std::filesystem::path& database) {
    const std::filesystem::path file = writerTurnstilePath(database);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const int descriptor = ::open(file.c_str(), openFlags); descriptor >= 0) {
            return descriptor;
        }
        if (errno != ENOENT) {
            return -1;
        }
        struct stat owner {};
        if (::stat(database.c_str(), &owner) != 0) {
            return -1;
        }
        const int created =
            ::open(file.c_str(), openFlags | O_CREAT | O_EXCL, owner.st_mode & 0666);
        if (created < 0) {
            if (errno == EEXIST) {
                continue;  // another writer made it meanwhile
            }
            return -1;
        }
        // The umask may have narrowed the mode. Neither failure keeps the file from its use:
        // a writer that cannot open it waits as it would without it.
        const bool modeSet = ::fchmod(created, owner.st_mode & 0666) == 0;
        const bool ownerSet =
            ::geteuid() != 0 || ::fchown(created, owner.st_uid, owner.st_gid) == 0;
        if (!modeSet || !ownerSet) {
            databaseLog().notice("could not give {} the database's mode or owner",
                                 Public(file.string()));
        }
        return created;
    }
    return -1;
}

}  // namespace

std::filesystem::path writerTurnstilePath(const std::filesystem::path& database) {
    std::filesystem::path file = database;
    file += ".writers";
    return file;
}

void WaitingWriter::enter(const std::filesystem::path& database) noexcept {
    if (waiting_ || database.empty()) {
        return;
    }
    if (descriptor_ < 0) {
        descriptor_ = openCreatingTurnstile(database);
        if (descriptor_ < 0) {
            return;
        }
    }
    waiting_ = ::flock(descriptor_, LOCK_SH | LOCK_NB) == 0;
}

void WaitingWriter::leave() noexcept {
    if (descriptor_ >= 0) {
        // Closing the only descriptor of this open file drops its lock.
        ::close(descriptor_);
        descriptor_ = -1;
    }
    waiting_ = false;
}

void letWaitingWritersIn(const std::filesystem::path& database, Env& env,
                         std::chrono::milliseconds longest, std::stop_token stop,
                         const std::function<std::optional<int64_t>()>& commits) {
    const int descriptor = ::open(writerTurnstilePath(database).c_str(), openFlags);
    if (descriptor < 0) {
        return;  // no writer has waited yet
    }
    const auto started = env.monotonicNow();
    auto lastCommitSeen = started;
    std::optional<int64_t> commitsSeen = commits ? commits() : std::nullopt;
    bool waited = false;
    // Only looks, never waits inside flock: the exclusive lock is let go at once, and the wait
    // stays bounded and stoppable.
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        const auto now = env.monotonicNow();
        if (stop.stop_requested() || now - started >= longest) {
            databaseLog().notice("went on writing while other writers still waited");
            break;
        }
        if (commitsSeen) {
            const auto counted = commits();
            if (counted != commitsSeen) {
                commitsSeen = counted;
                lastCommitSeen = now;
            } else if (now - lastCommitSeen >= unusedTurnLimit) {
                databaseLog().notice(
                    "went on writing: the writers waiting for the write lock left it free for "
                    "{} ms without taking it",
                    unusedTurnLimit.count());
                break;
            }
        }
        waited = true;
        env.sleep(turnstileLookDelay, stop);
    }
    ::close(descriptor);
    if (waited) {
        databaseLog().debug(
            "let waiting writers have the write lock for {} ms",
            std::chrono::duration_cast<std::chrono::milliseconds>(env.monotonicNow() - started)
                .count());
    }
}

}  // namespace korvane
