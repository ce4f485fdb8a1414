#include "support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "support/TextFiles.h"

extern char** environ;

namespace korvane::testing {
namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (fds[0] >= 0)
            ::close(fds[0]);
        fds[0] = -1;
    }
    void closeWrite() {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
};

}  // namespace

std::vector<std::string> environmentWith(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::optional<std::string>> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            values[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        values[name] = value;
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : values) {
        if (value) {
            out.push_back(name + "=" + *value);
        }
    }
    return out;
}

ProcessResult runProcess(const std::vector<std::string>& arguments, const ProcessOptions& options) {
    Pipe input, output, error;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.fds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.fds[1], STDERR_FILENO);
    if (options.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());
    }

    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto environment = environmentWith(options.environment);
    std::vector<char*> envp;
    for (const auto& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
    }
    input.closeRead();
    output.closeWrite();
    error.closeWrite();

    ProcessResult result;
    size_t written = 0;
    if (options.standardInput.empty()) {
        input.closeWrite();
    } else {
        ::fcntl(input.fds[1], F_SETFL, O_NONBLOCK);
    }
    ::signal(SIGPIPE, SIG_IGN);
    while (output.fds[0] >= 0 || error.fds[0] >= 0) {
        std::vector<pollfd> polls;
        if (input.fds[1] >= 0)
            polls.push_back({input.fds[1], POLLOUT, 0});
        if (output.fds[0] >= 0)
            polls.push_back({output.fds[0], POLLIN, 0});
        if (error.fds[0] >= 0)
            polls.push_back({error.fds[0], POLLIN, 0});
        if (::poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (const auto& p : polls) {
            if (p.revents == 0)
                continue;
            if (p.fd == input.fds[1]) {
                const ssize_t n = ::write(p.fd, options.standardInput.data() + written,
                                          options.standardInput.size() - written);
                if (n > 0)
                    written += static_cast<size_t>(n);
                if (n < 0 && errno != EAGAIN)
                    written = options.standardInput.size();
                if (written >= options.standardInput.size())
                    input.closeWrite();
            } else {
                char buffer[65536];
                const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
                std::string& target =
                    p.fd == output.fds[0] ? result.standardOutput : result.standardError;
                if (n > 0) {
                    target.append(buffer, static_cast<size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    if (p.fd == output.fds[0])
                        output.closeRead();
                    else
                        error.closeRead();
                }
            }
        }
    }
    input.closeWrite();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::filesystem::path builtProgram(const std::string& name) {
    return std::filesystem::path(KORVANE_BIN_DIR) / name;
}

ProcessResult runKovo(const std::vector<std::string>& arguments, const ProcessOptions& options) {
    std::vector<std::string> full{builtProgram("kovo").string()};
    full.insert(full.end(), arguments.begin(), arguments.end());
    return runProcess(full, options);
}

std::optional<int> processNumberIn(const std::filesystem::path& file) {
    const std::string text = readTextFile(file);
    if (!text.ends_with('\n')) {
        return std::nullopt;
    }
    int number = 0;
    const char* const lineEnd = text.data() + text.size() - 1;
    const auto [end, error] = std::from_chars(text.data(), lineEnd, number);
    if (error != std::errc{} || end != lineEnd || number <= 1) {
        return std::nullopt;
    }
    return number;
}

}  // namespace korvane::testing
