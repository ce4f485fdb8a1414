#include "kovo/StandardInput.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace kovo {
namespace {

// The size of a regular file on standard input, when it has one: room for it at once.
size_t regularFileSize() {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        return static_cast<size_t>(info.st_size);
    }
    return 0;
}

// Reads standard input once into [buffer, buffer + room): the bytes read, 0 at its end (or
// when there is no standard input at all). Throws StandardInputError on a read error.
size_t readSome(char* buffer, size_t room) {
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, room);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EBADF) {
            return 0;  // no standard input at all
        }
        throw StandardInputError(std::strerror(errno));
    }
}

}  // namespace

std::string readStandardInput() {
    std::string data;
    if (const size_t size = regularFileSize()) {
        data.reserve(size);
    }
    char buffer[65536];
    while (const size_t got = readSome(buffer, sizeof buffer)) {
        data.append(buffer, got);
    }
    return data;
}

StandardInputBytes StandardInputBytes::read() {
    StandardInputBytes bytes;
    // One byte more than a regular file's size, so that its end is read without growing.
    bytes.grow(std::max<size_t>(regularFileSize() + 1, 1 << 20));
    while (true) {
        if (bytes.size_ == bytes.capacity_) {
            bytes.grow(bytes.capacity_ * 2);
        }
        const size_t got = readSome(bytes.data_ + bytes.size_, bytes.capacity_ - bytes.size_);
        if (got == 0) {
            return bytes;
        }
        bytes.size_ += got;
    }
}

void StandardInputBytes::grow(size_t atLeast) {
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t capacity = (atLeast + page - 1) / page * page;
    void* mapped = data_ == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                    : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    data_ = static_cast<char*>(mapped);
    capacity_ = capacity;
}

StandardInputBytes::StandardInputBytes(StandardInputBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

StandardInputBytes& StandardInputBytes::operator=(StandardInputBytes&& other) noexcept {
    if (this != &other) {
        StandardInputBytes old(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

StandardInputBytes::~StandardInputBytes() {
    if (data_ != nullptr) {
        ::munmap(data_, capacity_);
    }
}

}  // namespace kovo
