/*
 * Redirects descriptor 2 into an anonymous memory file while the object lives, keeping a duplicate
 * of the old descriptor that the destructor puts back.
 */
#include "support/StandardErrorCapture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace korvane::testing {

StandardErrorCapture::StandardErrorCapture() {
    capture_ = ::memfd_create("stderr-capture", MFD_CLOEXEC);
    if (capture_ < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    // Flushing first sends text still buffered in stderr to the old target, not into the capture.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(capture_, STDERR_FILENO);
}

StandardErrorCapture::~StandardErrorCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(capture_);
}

std::string StandardErrorCapture::text() const {
    std::fflush(stderr);
    std::string out;
    char buffer[4096];
    off_t offset = 0;
    while (true) {
        // pread reads at an explicit offset without moving the shared file offset, so later writes
        // to descriptor 2 keep appending.
        const ssize_t n = ::pread(capture_, buffer, sizeof buffer, offset);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    return out;
}

}  // namespace korvane::testing
