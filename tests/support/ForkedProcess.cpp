#include "support/ForkedProcess.h"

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
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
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
