/*
 * Runs a child program with posix_spawn, with its descriptors 0, 1 and 2 bound to files, and
 * tracks it by pid_ and status_. status_ stays -1 until wait() reaps the child and stores its
 * result. kill(), isRunning() and the destructor act only while it is -1, so no signal reaches a
 * pid reused after reaping. pause() sends SIGSTOP and polls /proc until every thread shows a
 * stopped or ended state.
 */
#include "support/SpawnedProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/Process.h"

namespace korvane::testing {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& arguments,
                               const std::filesystem::path& standardInput,
                               const std::filesystem::path& outputPrefix,
                               const std::map<std::string, std::optional<std::string>>& environment)
    : outputPrefix_(outputPrefix) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = outputPrefix.string() + ".out";
    const std::string err = outputPrefix.string() + ".err";
    posix_spawn_file_actions_addopen(&actions, 0, standardInput.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        // The pointers point into `arguments`, which outlives the posix_spawn call; the array ends
        // with a null pointer, as the call requires.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::vector<std::string> variables = environmentWith(environment);
    std::vector<char*> envp;
    for (const auto& variable : variables) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    // posix_spawn returns an error number instead of setting errno, hence strerror(failure).
    const int failure = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failure));
    }
}

SpawnedProcess::~SpawnedProcess() {
    if (status_ < 0) {
        kill(SIGKILL);
        wait();
    }
}

void SpawnedProcess::kill(int signal) const {
    if (status_ < 0) {
        ::kill(pid_, signal);
    }
}

void SpawnedProcess::pause() const {
    kill(SIGSTOP);
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid_) / "task";
    const auto stopped = [&] {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            // The state follows the name, which is in parentheses and may hold any character.
            const std::string stat = fileText(task.path() / "stat");
            // rfind finds the last ')', so a name such as "a) b" is not cut short; the state
            // letter sits two characters later, after the space.
            const auto end = stat.rfind(')');
            // Stopped, or ended (and no longer able to go on).
            if (end != std::string::npos && end + 2 < stat.size() &&
                std::string_view("TtZX").find(stat[end + 2]) == std::string_view::npos) {
                return false;
            }
        }
        // A task folder that cannot be read counts as not yet stopped, so the caller keeps
        // polling.
        return !error;
    };
    while (status_ < 0 && !stopped()) {
        std::this_thread::yield();
    }
}

void SpawnedProcess::resume() const {
    kill(SIGCONT);
}

int SpawnedProcess::wait() {
    if (status_ >= 0) {
        return status_;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Example: exit(3) gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

bool SpawnedProcess::isRunning() const {
    if (status_ >= 0) {
        return false;
    }
    // WNOWAIT: an ended one stays to be reaped by wait().
    siginfo_t info{};
    // info is zeroed first so that si_pid stays 0 when WNOHANG finds no change in the child; any
    // error other than EINTR, such as no such child, reports not running.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return info.si_pid == 0;
}

std::string SpawnedProcess::standardOutput() const {
    return fileText(outputPrefix_.string() + ".out");
}

std::string SpawnedProcess::standardError() const {
    return fileText(outputPrefix_.string() + ".err");
}

}  // namespace korvane::testing
