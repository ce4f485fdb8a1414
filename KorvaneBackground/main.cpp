// korvane-background: the agent that keeps the history in sync. It runs until SIGTERM or
// SIGINT (or until its executable was moved, deleted or replaced), one per container.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "KorvaneBackground/ActivityScheduler.h"
#include "KorvaneBackground/Agent.h"
#include "KorvaneBackground/InstanceLock.h"
#include "KorvaneBackground/StopDeadline.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/ContainerFolders.h"
#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/platform/FolderWatch.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/LoginItem.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/RunningApplications.h"

namespace {

using korvane::Logger;
using korvane::Public;

// Waits until SIGTERM or SIGINT arrives, and logs which and from whom, so that an agent that
// stopped can be told from one that was stopped.
void waitForTermination(int signals) {
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) < 0 && errno == EINTR) {
    }
    const char* name = info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM";
    if (info.ssi_pid == 0) {
        Logger::application().notice("stopping on {}", Public(name));
        return;
    }
    std::string sender;
    std::ifstream(std::filesystem::path("/proc") / std::to_string(info.ssi_pid) / "comm") >> sender;
    Logger::application().notice("stopping on {} from process {} ({})", Public(name), info.ssi_pid,
                                 Public(sender.empty() ? "ended" : sender));
}

int run(int signals) {
    const auto interval = korvane::background::activityInterval();
    // A watch the system refuses (its inotify instances used up) looks for changes as often as
    // the activity scans.
    korvane::FolderWatch::setFallbackInterval(interval);
    // A shortened interval (tests) keeps the same proportion of tolerance.
    korvane::background::RepeatingActivity activity(
        interval, std::min<std::chrono::steady_clock::duration>(
                      korvane::background::activityTolerance, interval / 3));
    // The agent notes where its executable is before the instance file announces it, so that
    // a move or deletion made once the agent is seen running is always noticed.
    korvane::background::Agent agent({
        .activity = &activity,
        // Ends the wait below as SIGTERM does; the signal stays blocked, so it only reaches
        // the signal descriptor.
        .terminate = [] { ::kill(::getpid(), SIGTERM); },
    });

    const auto instance = korvane::background::InstanceLock::acquire(
        korvane::agentInstanceFile(korvane::paths::containerDirectory()));
    if (!instance) {
        Logger::application().info("another agent is running in this container, exiting");
        return 0;
    }
    const korvane::runningApplications::Presence presence(
        korvane::configuration::agentBundleIdentifier);
    try {
        agent.start();
    } catch (const std::exception& error) {
        Logger::application().fault("{}", Public(error.what()));
        std::cerr << error.what() << "\n";
        return 1;
    }
    Logger::application().notice("korvane-background {} ({}) started",
                                 Public(korvane::configuration::shortVersion),
                                 Public(korvane::configuration::buildNumber));
    waitForTermination(signals);
    {
        const korvane::background::StopDeadline deadline(
            korvane::background::stopLimit(), [&agent] { return agent.stopWaitingFor(); });
        agent.stop();
    }
    Logger::application().notice("korvane-background stopped");
    return 0;
}

constexpr const char* usage =
    "usage: korvane-background [--version]\n"
    "Keeps the Korvane history and notebooks in sync with the store named in cloud.json; runs "
    "until SIGTERM or SIGINT and takes no options.\n";

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) would otherwise end the process mid-write without a word;
    // ignored, the write fails with EFBIG and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Checked before anything else, so that a mistyped option creates no database and starts
    // no agent.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "korvane-background " << korvane::configuration::shortVersion << " ("
                  << korvane::configuration::buildNumber << ")\n";
        return 0;
    }
    if (argc > 1) {
        std::cerr << usage;
        return 64;
    }
    Logger::setProgram("korvane-background", korvane::configuration::agentBundleIdentifier);
    korvane::prepareContainerFolders();
    // Blocked before any thread starts, so that every thread inherits the mask and the signals
    // only reach the descriptor.
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGTERM);
    ::sigaddset(&set, SIGINT);
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        std::cerr << "cannot block the termination signals\n";
        return 1;
    }
    const korvane::FileDescriptor signals(::signalfd(-1, &set, SFD_CLOEXEC));
    if (!signals.isOpen()) {
        std::cerr << "cannot watch the termination signals: " << std::strerror(errno) << "\n";
        return 1;
    }
    try {
        return run(signals.get());
    } catch (const std::exception& error) {
        Logger::application().fault("{}", Public(error.what()));
        std::cerr << error.what() << "\n";
        return 1;
    }
}
