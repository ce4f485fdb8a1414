/*
 * Starts the sqlite3 shell with one pipe for its input and one for its output, and sends it
 * commands that open a transaction and print "held". The constructor returns only after that line
 * arrives. The destructor closes the input so the shell ends, then waits for it.
 */
#include "support/ForeignWriteLock.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

extern char** environ;

namespace korvane::testing {

ForeignWriteLock::ForeignWriteLock(const std::filesystem::path& database, Transaction transaction) {
    int input[2];
    int output[2];
    // Close-on-exec keeps every pipe end out of the child except the two that dup2 copies onto its
    // standard input and output.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const std::string path = database.string();
    char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>(path.c_str()), nullptr};
    const int spawned = ::posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    if (spawned != 0) {
        ::close(input_);
        ::close(output[0]);
        throw std::runtime_error("cannot start sqlite3");
    }
    const std::string begin = std::string(".bail on\n.timeout 600000\nBEGIN ") +
                              (transaction == Transaction::exclusive ? "EXCLUSIVE" : "IMMEDIATE") +
                              ";\nSELECT 'held';\n";
    if (::write(input_, begin.data(), begin.size()) != static_cast<ssize_t>(begin.size())) {
        ::close(output[0]);
        ::close(input_);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("cannot write to sqlite3");
    }
    std::string said;
    char buffer[64];
    // Reads until a line feed or end of file. A read interrupted by a signal is retried, and other
    // errors stop the loop.
    for (ssize_t n; said.find('\n') == std::string::npos &&
                    (n = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            said.append(buffer, static_cast<size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(output[0]);
    // Anything but exactly "held" and a line feed throws, including empty output from a shell that
    // ended.
    if (said != "held\n") {
        ::close(input_);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("sqlite3 did not take the write lock");
    }
}

ForeignWriteLock::~ForeignWriteLock() {
    ::close(input_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

}  // namespace korvane::testing
