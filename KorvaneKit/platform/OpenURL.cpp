#include "KorvaneKit/platform/OpenURL.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace korvane {
namespace {

// posix_spawn's attributes and file actions, destroyed on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

pid_t startOpener(const std::string& url) {
    SpawnSetup setup;
    for (const int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null",
                                         fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // The opener outlives this process: give it its own session, so that the terminal's
    // hang-up or an interrupt typed there does not reach it, and default signal handling.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (const int failure =
            posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
        failure != 0) {
        throw OpenerNotStartedError("No program could open the application: cannot start " +
                                    program + " (" + std::strerror(failure) + ")");
    }
    return pid;
}

// What an ended opener's wait status says, when it says it failed.
std::optional<std::string> failureOf(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return std::nullopt;
    }
    if (WIFEXITED(status)) {
        return "xdg-open could not open the address (it ended with status " +
               std::to_string(WEXITSTATUS(status)) +
               "): no application is registered for it, or the one registered failed.";
    }
    return "xdg-open could not open the address: it was ended by signal " +
           std::to_string(WTERMSIG(status)) + ".";
}

}  // namespace

void openURL(const std::string& url) {
    // Reaped when it ends, so that every open does not leave a finished process behind for as
    // long as this one runs (the widget runs for days).
    openURLReaped(url, nullptr);
}

void openURLWaiting(const std::string& url, std::chrono::milliseconds patience) {
    const pid_t pid = startOpener(url);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (auto failure = failureOf(status)) {
                throw OpenerFailedError(*failure);
            }
            return;
        }
        if ((ended < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void openURLReaped(const std::string& url, std::function<void(const std::string& reason)> failed) {
    const pid_t pid = startOpener(url);
    std::thread([pid, failed = std::move(failed)] {
        int status = 0;
        pid_t ended = -1;
        while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (ended != pid) {
            return;
        }
        if (auto failure = failureOf(status); failure && failed) {
            failed(*failure);
        }
    }).detach();
}

}  // namespace korvane
