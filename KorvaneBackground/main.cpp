// korvane-background: the agent that keeps the history in sync. It runs until SIGTERM or
// SIGINT (or until its executable was moved, deleted or replaced), one per container.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>

#include "KorvaneBackground/ActivityScheduler.h"
#include "KorvaneBackground/Agent.h"
#include "KorvaneBackground/InstanceLock.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/ContainerFolders.h"
#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/LoginItem.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/RunningApplications.h"

namespace {

using korvane::Logger;
using korvane::Public;

// Waits until SIGTERM or SIGINT arrives.
void waitForTermination(int signals) {
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) < 0 && errno == EINTR) {
    }
}

int run(int signals) {
    const auto interval = korvane::background::activityInterval();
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
    waitForTermination(signals);
    agent.stop();
    return 0;
}

}  // namespace

int main() {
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
