#include "KorvaneKit/platform/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "KorvaneKit/platform/WriteAll.h"

namespace korvane {
namespace {

std::string failure(std::string_view action, const std::filesystem::path& file, int error) {
    return "Cannot " + std::string(action) + " “" + file.string() + "”: " + std::strerror(error) +
           ".";
}

}  // namespace

void writeFully(int descriptor, std::string_view bytes, std::string_view what) {
    if (const auto error = writeAll(descriptor, bytes)) {
        throw FileSystemError("Cannot write " + std::string(what) + ": " + error.message() + ".");
    }
}

AtomicFile::AtomicFile(std::filesystem::path destination) : destination_(std::move(destination)) {
    // The temporary name adds 7 bytes: a destination name near the 255-byte limit of a file
    // name gets a shorter temporary one.
    constexpr size_t nameLimit = 255;
    constexpr std::string_view suffix = ".XXXXXX";
    std::string base = destination_.filename().string();
    base.resize(std::min(base.size(), nameLimit - suffix.size()));
    std::string pattern = (destination_.parent_path() / base).string() + std::string(suffix);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp creates with O_EXCL and mode 0600, so nothing at the name is followed.
    file_.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!file_.isOpen()) {
        throw FileSystemError(failure("create a file beside", destination_, errno));
    }
    temporary_ = name.data();
}

AtomicFile::~AtomicFile() {
    if (!committed_ && !temporary_.empty()) {
        file_.reset();
        ::unlink(temporary_.c_str());
    }
}

void AtomicFile::write(std::string_view bytes) {
    writeFully(file_.get(), bytes, "“" + destination_.string() + "”");
}

void AtomicFile::commit() {
    // The data reaches the disk before the name does: otherwise a power cut soon after the
    // rename can leave the destination empty, the old content already gone.
    if (::fsync(file_.get()) != 0 || file_.close() != 0) {
        throw FileSystemError(failure("write", destination_, errno));
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        throw FileSystemError(failure("replace", destination_, errno));
    }
    committed_ = true;
    // The rename is durable once the folder is: until then a power cut may bring the old file
    // back, which is whole, so a folder that cannot be synced costs no data and is not an error.
    const auto folder = destination_.parent_path().empty() ? std::filesystem::path(".")
                                                           : destination_.parent_path();
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.isOpen()) {
        ::fsync(directory.get());
    }
}

namespace {

// The rest of the regular file open at `descriptor`.
std::string readOpenFile(int descriptor, const std::filesystem::path& file) {
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t length = ::read(descriptor, buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileSystemError(failure("read", file, errno));
        }
        if (length == 0) {
            return content;
        }
        content.append(buffer, static_cast<size_t>(length));
    }
}

}  // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& file) {
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!descriptor.isOpen()) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw FileSystemError(failure("read", file, errno));
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) {
        throw FileSystemError(failure("read", file, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileSystemError("Cannot read “" + file.string() + "”: it is not a regular file.");
    }
    return readOpenFile(descriptor.get(), file);
}

std::optional<std::string> readOwnSettingsFile(const std::filesystem::path& file) {
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return readRegularFile(file);
    }
    // What the link leads to is checked on the file opened, so that a link changed in between
    // leads to nothing unchecked.
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!descriptor.isOpen()) {
        if (errno == ENOENT) {
            throw FileSystemError("Cannot read “" + file.string() +
                                  "”: it is a symbolic link to a file that does not exist.");
        }
        throw FileSystemError(failure("read", file, errno));
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) {
        throw FileSystemError(failure("read", file, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileSystemError("Cannot read “" + file.string() +
                              "”: it is a symbolic link to something that is not a regular file.");
    }
    if (info.st_uid != ::geteuid()) {
        throw FileSystemError("Cannot read “" + file.string() +
                              "”: it is a symbolic link to a file of another user; link to a "
                              "file of your own, or make it a plain file.");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw FileSystemError("Cannot read “" + file.string() +
                              "”: it is a symbolic link to a file that others may change; make "
                              "that file writable by you alone (chmod go-w).");
    }
    return readOpenFile(descriptor.get(), file);
}

}  // namespace korvane
