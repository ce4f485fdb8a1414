#pragma once

#include <sys/types.h>

#include <functional>

namespace korvane::testing {

// A copy of this process that runs one function and exits with its result, for tests that
// need a second process running our own code (concurrent openers, another user). Fork only
// while this process holds no open database: SQLite's locks do not survive a fork.
//
// Parent and child share a start gate: the child's body may call waitForStart() to block
// until the parent calls start() (or the parent goes away), so that several children can
// be released at the same moment.
class ForkedProcess {
  public:
    class Child {
      public:
        // Blocks until the parent calls start() or closes its end.
        void waitForStart() const;

      private:
        friend class ForkedProcess;
        explicit Child(int gate) : gate_(gate) {}
        int gate_;
    };

    // Forks; the child runs `body` and leaves with _exit(its result), or 99 when it throws.
    explicit ForkedProcess(const std::function<int(const Child&)>& body);
    // Releases and waits for a child still running.
    ~ForkedProcess();
    ForkedProcess(const ForkedProcess&) = delete;
    ForkedProcess& operator=(const ForkedProcess&) = delete;

    void start();
    // Waits for the child; its exit status, or 128 + the signal that ended it.
    int wait();

  private:
    pid_t pid_ = -1;
    int gate_ = -1;  // the parent's write end of the start gate
    int status_ = -1;
};

}  // namespace korvane::testing
