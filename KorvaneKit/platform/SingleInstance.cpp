#include "KorvaneKit/platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane::singleInstance {
namespace {

using Clock = std::chrono::steady_clock;

// The primary's answers: the message is taken, or refused with a reason up to the line's end.
constexpr std::string_view acknowledgement = "OK\n";
constexpr std::string_view refusalPrefix = "NO ";
// The sender's confirmation that it saw the message taken, before its patience ran out.
constexpr char confirmation = 'Y';
// Ends a message (a URL holds no NUL: it comes from an argument).
constexpr char messageEnd = '\0';
// A sender has this long to deliver its message once connected, and again to confirm the
// answer; a stalled one is dropped.
constexpr int receiveTimeoutMilliseconds = 2000;
// The longest answer a sender reads.
constexpr size_t maximumAnswerSize = 4096;

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
    throw InstanceError(what + " “" + path.string() + "”: " + std::strerror(errno) + ".");
}

// Where a socket is reached: its path, or, for a path longer than a socket address holds
// (a container deep in the file system), the same file through a descriptor of its folder
// ("/proc/self/fd/N/korvane.sock"), open for as long as the address is used.
struct SocketTarget {
    sockaddr_un address{};
    FileDescriptor folder;
};

std::optional<SocketTarget> socketTarget(const std::filesystem::path& file) {
    SocketTarget target;
    target.address.sun_family = AF_UNIX;
    std::string path = file.native();
    if (path.size() >= sizeof(target.address.sun_path)) {
        target.folder.reset(::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!target.folder.isOpen()) {
            return std::nullopt;
        }
        path =
            "/proc/self/fd/" + std::to_string(target.folder.get()) + "/" + file.filename().native();
        if (path.size() >= sizeof(target.address.sun_path)) {
            return std::nullopt;
        }
    }
    std::memcpy(target.address.sun_path, path.c_str(), path.size() + 1);
    return target;
}

int remainingMilliseconds(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `descriptor` can be read; false on time-out or when the wait fails.
bool waitReadable(int descriptor, Clock::time_point deadline) {
    while (true) {
        pollfd entry{descriptor, POLLIN, 0};
        const int ready = ::poll(&entry, 1, remainingMilliseconds(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

bool sendAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool isFromThisUser(int connection) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

}  // namespace

Address addressFor(const std::filesystem::path& container) {
    const auto run = container / "run";
    return {.lockFile = run / (std::string(configuration::applicationBundleIdentifier) + ".lock"),
            .socketFile = run / "korvane.sock"};
}

Address currentAddress() {
    return addressFor(paths::containerDirectory());
}

std::unique_ptr<Primary> Primary::acquire(const Address& address) {
    // The lock and the socket share one folder. Whoever may change it could put a lock or a
    // socket of theirs in place of ours, and take the searches of every later start.
    const auto folder = address.socketFile.parent_path();
    paths::createPrivateDirectories(folder);
    struct stat folderStatus {};
    if (::lstat(folder.c_str(), &folderStatus) != 0) {
        fail("Cannot read", folder);
    }
    if (!S_ISDIR(folderStatus.st_mode) || folderStatus.st_uid != ::geteuid() ||
        (folderStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw InstanceError("The folder “" + folder.string() +
                            "” belongs to another user or others may change it.");
    }
    paths::createPrivateDirectories(address.lockFile.parent_path());
    FileDescriptor lock(
        ::open(address.lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.isOpen()) {
        fail("Cannot create", address.lockFile);
    }
    // An open-file-description lock, so that a check of running applications from another
    // open file of this process sees it too.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    while (::fcntl(lock.get(), F_OFD_SETLK, &range) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            return nullptr;
        }
        if (errno != EINTR) {
            fail("Cannot lock", address.lockFile);
        }
    }

    const auto target = socketTarget(address.socketFile);
    if (!target) {
        throw InstanceError("The socket path “" + address.socketFile.string() + "” is too long.");
    }
    // Whoever held the lock before is gone: its socket is stale.
    if (::unlink(address.socketFile.c_str()) != 0 && errno != ENOENT) {
        fail("Cannot replace", address.socketFile);
    }
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.isOpen()) {
        fail("Cannot create a socket for", address.socketFile);
    }
    // The socket is created without any permission for others; only then opened up to its user.
    const mode_t previousMask = ::umask(0077);
    const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&target->address),
                             sizeof(target->address));
    ::umask(previousMask);
    if (bound != 0 || ::chmod(address.socketFile.c_str(), 0600) != 0 ||
        ::listen(listener.get(), 16) != 0) {
        fail("Cannot listen on", address.socketFile);
    }
    return std::unique_ptr<Primary>(new Primary(address, std::move(lock), std::move(listener)));
}

Primary::Primary(Address address, FileDescriptor lock, FileDescriptor listener)
    : address_(std::move(address)), lock_(std::move(lock)), listener_(std::move(listener)) {
    std::array<int, 2> wake{};
    if (::pipe2(wake.data(), O_CLOEXEC) != 0) {
        fail("Cannot create a pipe for", address_.socketFile);
    }
    wakeRead_.reset(wake[0]);
    wakeWrite_.reset(wake[1]);
}

Primary::~Primary() {
    if (thread_.joinable()) {
        thread_.request_stop();
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wakeWrite_.get(), &byte, 1);
        thread_.join();
    }
    // Still ours while the lock is held: the next primary would replace it anyway.
    ::unlink(address_.socketFile.c_str());
}

void Primary::serve(Handler handler, Decide decide) {
    handler_ = std::move(handler);
    decide_ = std::move(decide);
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

void Primary::run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        std::array<pollfd, 2> entries{{{listener_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}}};
        if (::poll(entries.data(), entries.size(), -1) < 0) {
            continue;  // interrupted
        }
        if (entries[1].revents != 0) {
            return;
        }
        const FileDescriptor connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.isOpen() && isFromThisUser(connection.get())) {
            answer(connection.get());
        }
    }
}

void Primary::answer(int connection) const {
    auto deadline = Clock::now() + std::chrono::milliseconds(receiveTimeoutMilliseconds);
    std::string message;
    std::array<char, 4096> buffer{};
    while (message.empty() || message.back() != messageEnd) {
        if (!waitReadable(connection, deadline)) {
            return;  // stalled: dropped unanswered
        }
        const ssize_t received = ::recv(connection, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return;
        }
        if (received == 0) {
            return;  // the sender gave up before the message was whole
        }
        message.append(buffer.data(), static_cast<size_t>(received));
        if (message.size() > maximumMessageSize + 1) {
            return;  // refused: closed unanswered
        }
    }
    message.pop_back();
    if (const auto refusal = decide_ ? decide_(message) : std::nullopt) {
        std::string line = *refusal;
        std::replace(line.begin(), line.end(), '\n', ' ');
        sendAll(connection, std::string(refusalPrefix) + line + "\n");
        return;
    }
    // A sender that gave up meanwhile (this process was stopped, say) has closed its end: the
    // answer fails to go out, or no confirmation comes, and the message is dropped, as the
    // sender said.
    if (!sendAll(connection, acknowledgement)) {
        return;
    }
    deadline = Clock::now() + std::chrono::milliseconds(receiveTimeoutMilliseconds);
    char confirmed = 0;
    while (waitReadable(connection, deadline)) {
        const ssize_t received = ::recv(connection, &confirmed, 1, MSG_DONTWAIT);
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (received == 1 && confirmed == confirmation) {
            handler_(std::move(message));
        }
        return;
    }
}

Delivery sendToPrimary(const Address& address, std::string_view message,
                       std::chrono::milliseconds patience, std::string* refusal) {
    const auto deadline = Clock::now() + patience;
    FileDescriptor connection;
    while (true) {
        connection.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!connection.isOpen()) {
            return Delivery::noAnswer;
        }
        // Found anew at each try: the primary may be making the socket's folder.
        const auto target = socketTarget(address.socketFile);
        if (target &&
            ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&target->address),
                      sizeof(target->address)) == 0) {
            break;
        }
        // The primary may be starting: its socket is not there or not listening yet.
        if (!target && errno != ENOENT) {
            return Delivery::noAnswer;
        }
        if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR) {
            return Delivery::noAnswer;
        }
        if (Clock::now() >= deadline) {
            return Delivery::noAnswer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string sent(message);
    sent.push_back(messageEnd);
    if (!sendAll(connection.get(), sent)) {
        return Delivery::noAnswer;
    }
    std::string reply;
    std::array<char, 256> buffer{};
    while ((reply.empty() || reply.back() != '\n') && reply.size() < maximumAnswerSize &&
           waitReadable(connection.get(), deadline)) {
        const ssize_t received = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            break;
        }
        reply.append(buffer.data(), static_cast<size_t>(received));
    }
    if (reply.starts_with(refusalPrefix) && reply.ends_with('\n')) {
        if (refusal != nullptr) {
            *refusal = reply.substr(refusalPrefix.size(), reply.size() - refusalPrefix.size() - 1);
        }
        return Delivery::refused;
    }
    // An answer that came after the patience ran out is not confirmed: the primary drops it.
    if (reply != acknowledgement || Clock::now() >= deadline ||
        !sendAll(connection.get(), std::string_view(&confirmation, 1))) {
        return Delivery::noAnswer;
    }
    // Taken. The primary hands the message on and closes; waited for (within the patience) so
    // that whoever sent it finds it handed on once this returns.
    while (waitReadable(connection.get(), deadline)) {
        const ssize_t received = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    return Delivery::acknowledged;
}

bool isPrimaryRunning(const Address& address) {
    const FileDescriptor lock(::open(address.lockFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.isOpen()) {
        return false;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(lock.get(), F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

}  // namespace korvane::singleInstance
