#include "KorvaneKit/platform/LoginItem.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/RunningApplications.h"

namespace korvane {

namespace {

bool isExecutableFile(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(file.c_str(), X_OK) == 0;
}

std::filesystem::path resolved(const std::filesystem::path& file) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(file, error);
    return error ? file : canonical;
}

}  // namespace

LoginItem::LoginItem(std::filesystem::path agent, std::filesystem::path autostartFolder,
                     std::filesystem::path instanceFile)
    : agent_(std::move(agent)),
      autostartFolder_(std::move(autostartFolder)),
      instanceFile_(std::move(instanceFile)) {}

std::filesystem::path LoginItem::entryPath() const {
    return autostartFolder_ / autostart::agentEntryFileName;
}

LoginItem::Status LoginItem::status() const {
    std::optional<std::string> text;
    try {
        text = readRegularFile(entryPath());
    } catch (const FileSystemError&) {
        return Status::notFound;
    }
    if (!text) {
        return Status::notRegistered;
    }
    const auto entry = autostart::readEntry(*text);
    if (entry.disabled) {
        return Status::requiresApproval;
    }
    if (entry.program && *entry.program == agent_ && isExecutableFile(agent_)) {
        return Status::enabled;
    }
    return Status::notFound;
}

void LoginItem::enable() const {
    const Status current = status();
    if (current == Status::requiresApproval) {
        return;
    }
    if (current == Status::enabled) {
        // The entry starts an agent only at login: one that ended since is started here. A
        // second one started meanwhile by another window exits at once.
        if (!agentRuns()) {
            Logger::application().notice(
                "no background agent of this container is running, starting one");
            startAgent();
        }
        return;
    }
    writeEntry();
    startAgent();
}

bool LoginItem::agentRuns() const {
    return runningApplications::isRunningIn(instanceFile_.parent_path(),
                                            configuration::agentBundleIdentifier);
}

void LoginItem::allow() const {
    if (status() != Status::requiresApproval) {
        return;
    }
    writeEntry();
    startAgent();
}

void LoginItem::writeEntry() const {
    if (!isExecutableFile(agent_)) {
        throw FileSystemError("The background agent " + agent_.string() +
                              " is missing or not a program.");
    }
    std::string entry;
    try {
        entry = autostart::agentEntry(agent_);
    } catch (const std::invalid_argument& error) {
        throw FileSystemError(error.what());
    }
    paths::createPrivateDirectories(autostartFolder_);
    AtomicFile file(entryPath());
    // The desktop reads the entry; other users may look at it as they may at any autostart
    // entry, which holds no secret.
    if (::fchmod(file.descriptor(), 0644) != 0) {
        throw FileSystemError("Cannot set the mode of the autostart entry: " +
                              std::string(std::strerror(errno)));
    }
    file.write(entry);
    file.commit();
}

void LoginItem::disable() const {
    std::error_code error;
    const bool removed = std::filesystem::remove(entryPath(), error);
    if (error) {
        throw FileSystemError("Cannot remove the autostart entry " + entryPath().string() + ": " +
                              error.message());
    }
    // Without an entry the running agent was started by hand (from a login file, a terminal):
    // the switch never started it, so it is not the switch's to stop.
    if (removed) {
        Logger::application().notice("removed the autostart entry of the background agent");
        stopAgent();
    }
}

void LoginItem::startAgent() const {
    // Everything the child needs is prepared before fork(): after it only async-signal-safe
    // calls run. The middle process ends at once, so the agent belongs to no one here and
    // leaves no zombie behind.
    const std::string program = agent_.string();
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        Logger::application().error("cannot start the background agent: {}",
                                    Public(std::strerror(errno)));
        return;
    }
    if (child == 0) {
        ::setsid();
        const pid_t agent = ::fork();
        if (agent == 0) {
            ::execv(arguments[0], arguments);
            ::_exit(127);
        }
        ::_exit(agent < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void LoginItem::stopAgent() const {
    std::optional<std::string> text;
    try {
        text = readRegularFile(instanceFile_);
    } catch (const FileSystemError&) {
        return;
    }
    if (!text) {
        return;
    }
    long pid = 0;
    const char* end = text->data() + text->size();
    const auto [rest, parsed] = std::from_chars(text->data(), end, pid);
    if (parsed != std::errc{} || pid <= 1) {
        return;
    }
    // The instance file may be stale and its number reused: only a process that runs this
    // agent's program is signalled.
    std::error_code error;
    const auto running =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || running != resolved(agent_)) {
        return;
    }
    Logger::application().notice("stopping the background agent (process {})", pid);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
}

std::filesystem::path agentInstanceFile(const std::filesystem::path& container) {
    return container / "run" / (std::string(configuration::agentBundleIdentifier) + ".instance");
}

}  // namespace korvane
