#include "support/InotifyExhaustion.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace korvane::testing {

uid_t throwawayUser() {
    // Far above the ids that accounts get; one per test process, as two test processes that
    // exhaust one user at once would disturb each other.
    return static_cast<uid_t>(300000 + ::getpid() % 100000);
}

void giveToUser(const std::filesystem::path& path, uid_t user) {
    const auto give = [user](const std::filesystem::path& entry) {
        if (::lchown(entry.c_str(), user, user) != 0) {
            throw std::runtime_error("cannot give " + entry.string() +
                                     " away: " + std::strerror(errno));
        }
    };
    give(path);
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            give(entry.path());
        }
    }
}

bool becomeUser(uid_t user) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

HeldInotifyInstances holdEveryInotifyInstance() {
    HeldInotifyInstances held;
    // Bounded, should the system have no limit at all.
    while (held.instances.size() < 100000) {
        FileDescriptor instance(::inotify_init1(IN_CLOEXEC));
        if (!instance.isOpen()) {
            held.refusal = errno;
            break;
        }
        held.instances.push_back(std::move(instance));
    }
    return held;
}

InotifyExhaustion::InotifyExhaustion(uid_t user) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t parent = ::getpid();
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::close(report[0]);
        std::array<int, 2> result{0, EPERM};
        if (becomeUser(user)) {
            // Set after the change of user, which clears it: the holder never outlives the
            // test that made it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(0);
            }
            auto held = holdEveryInotifyInstance();
            result = {static_cast<int>(held.instances.size()), held.refusal};
            [[maybe_unused]] const auto written = ::write(report[1], &result, sizeof result);
            while (true) {
                ::pause();
            }
        }
        [[maybe_unused]] const auto written = ::write(report[1], &result, sizeof result);
        ::_exit(1);
    }
    ::close(report[1]);
    std::array<int, 2> result{0, 0};
    ssize_t length = -1;
    while ((length = ::read(report[0], &result, sizeof result)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    held_ = result[0];
    if (length != sizeof result || result[1] != EMFILE) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("cannot take every inotify instance of user " +
                                 std::to_string(user) + ": held " + std::to_string(held_) +
                                 ", then " + std::strerror(result[1]));
    }
}

InotifyExhaustion::~InotifyExhaustion() {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace korvane::testing
