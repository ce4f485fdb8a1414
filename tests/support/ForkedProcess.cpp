#include "support/ForkedProcess.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace korvane::testing {

void ForkedProcess::Child::waitForStart() const {
    char byte;
    while (::read(gate_, &byte, 1) < 0 && errno == EINTR) {
    }
}

ForkedProcess::ForkedProcess(const std::function<int(const Child&)>& body) {
    // A socket pair rather than a pipe: start() can then send its byte to a child that has
    // already left without the signal of a broken pipe.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::runtime_error("socketpair failed");
    }
    // Buffered output would otherwise be written twice.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::close(fds[1]);
        int result = 99;
        try {
            result = body(Child(fds[0]));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "child failed: %s\n", error.what());
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(result);
    }
    ::close(fds[0]);
    gate_ = fds[1];
}

ForkedProcess::~ForkedProcess() {
    wait();
}

void ForkedProcess::start() {
    if (gate_ >= 0) {
        // A byte, not only the close: children forked later hold copies of this end, so the
        // child would see the gate close only once they are gone too.
        while (::send(gate_, "", 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
        ::close(gate_);
        gate_ = -1;
    }
}

int ForkedProcess::wait() {
    start();
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
    }
    return status_;
}

}  // namespace korvane::testing
