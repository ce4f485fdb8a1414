#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace korvane::testing {

// While it lives, this process cannot write a file beyond its first byte, as on a full disk;
// even root is held to it, and every thread of the process. A write fails with EFBIG (SIGXFSZ
// is ignored) rather than ending the process.
class FullDisk {
  public:
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = saved_;
        full.rlim_cur = 1;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

}  // namespace korvane::testing
