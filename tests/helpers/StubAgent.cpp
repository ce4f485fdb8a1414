// Stands in for the background agent in the login-item tests: records each start in
// "<container>/stub-agent.log", marks itself running and keeps its process id in the agent's
// instance file as the agent does, and on SIGTERM records the stop and ends.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/LoginItem.h"
#include "KorvaneKit/platform/RunningApplications.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void onTerminate(int) {
    stopRequested = 1;
}

}  // namespace

int main() {
    const char* container = std::getenv("KORVANE_CONTAINER");
    if (container == nullptr) {
        return 1;
    }
    const std::filesystem::path folder(container);
    const auto log = folder / "stub-agent.log";
    struct sigaction action {};
    action.sa_handler = onTerminate;
    ::sigaction(SIGTERM, &action, nullptr);
    // As the agent does: its process id is written before it is seen running, and it is seen
    // running before anything shows that it started.
    const auto instance = korvane::agentInstanceFile(folder);
    std::filesystem::create_directories(instance.parent_path());
    std::ofstream(instance) << ::getpid() << "\n";
    const korvane::runningApplications::Presence presence(
        korvane::configuration::agentBundleIdentifier);
    std::ofstream(log, std::ios::app) << "started " << ::getpid() << "\n";
    // A stub left behind by a failing test ends on its own.
    for (int second = 0; second < 60 && stopRequested == 0; ++second) {
        ::sleep(1);
    }
    std::ofstream(log, std::ios::app) << (stopRequested ? "stopped" : "timed out") << "\n";
    return 0;
}
