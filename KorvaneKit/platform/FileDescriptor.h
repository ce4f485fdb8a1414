#pragma once

#include <unistd.h>

#include <utility>

namespace korvane {

// Sole owner of an open file descriptor; closes it on destruction. A negative value means
// "none". Close errors are not reported here: code that must know whether its data reached
// the file calls close() itself.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }

    // Gives up ownership without closing.
    int release() { return std::exchange(descriptor_, -1); }

    // Closes the current descriptor (if any) and takes `descriptor`.
    void reset(int descriptor = -1) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = descriptor;
    }

    // Closes the descriptor and returns close()'s result (0, or -1 with errno set).
    int close() { return ::close(release()); }

  private:
    int descriptor_ = -1;
};

}  // namespace korvane
