#include "KorvaneBackground/Agent.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "KorvaneKit/notebooks/NotebookStore.h"
#include "KorvaneKit/platform/AgentSyncStatus.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/ProcessNotification.h"

namespace korvane::background {
namespace {

// Each event is handled to its end before the next is taken; posts that arrive meanwhile
// wait as one event. Ends when the stop is requested (or the stream could not register).
std::jthread listen(const std::string& name, std::function<void()> handler) {
    // Registered before the thread starts, so that no post made after start() is missed.
    auto stream =
        std::make_shared<ProcessNotification::Stream>(ProcessNotification::notifications(name));
    return std::jthread([stream, handler = std::move(handler)](const std::stop_token& stop) {
        while (stream->next(stop)) {
            handler();
        }
    });
}

}  // namespace

Agent::Agent(AgentEnvironment environment) : environment_(std::move(environment)) {
    if (environment_.activity == nullptr) {
        throw std::invalid_argument("The agent needs an activity scheduler.");
    }
    bundleExecutable_ = environment_.runningExecutable();
}

Agent::~Agent() {
    stop();
}

void Agent::start() {
    // What an earlier agent left no longer holds: the engines tell again what they find.
    tellApplication("");
    try {
        startServices();
    } catch (const std::exception& error) {
        std::lock_guard lock(stoppedMutex_);
        // An engine that did start must not take the reason back before the process ends.
        startFailed_ = true;
        tellApplicationLocked(error.what());
        throw;
    }
    started_ = true;
}

void Agent::startServices() {
    environment_.engine.cloud.stoppedChanged =
        [this](const void* engine, const std::string& reason) { noteStopped(engine, reason); };
    dataService_ = std::make_shared<DataService>(*environment_.env);
    engine_ = std::make_unique<KorvaneSyncEngine>(true, dataService_, environment_.engine);
    // The notebooks follow the history's sync: the same account, key and switch (cloud.json).
    notebookEngine_ = std::make_unique<NotebookSyncEngine>(
        true,
        NotebookStore::defaultPath(
            paths::korvaneDataDirectory(environment_.env->containerDirectory())),
        NotebookSyncEngine::Environment{
            .cloud = environment_.engine.cloud,
            .clock = environment_.engine.clock,
            .makeEngine = {},
            .env = environment_.env,
            // Notebook uploads pause and resume with the history's.
            .uploadsPaused = [engine = engine_.get()] { return engine->areUploadsPaused(); },
            .pauseUploads = [engine = engine_.get()] { engine->pauseUploadsAfterZoneDeletion(); }});
    historyListener_ = listen(ProcessNotification::historyChanged(), [this] { scan(); });
    notebookListener_ =
        listen(ProcessNotification::notebooksChanged(), [this] { scanNotebooks(); });
    logRequestListener_ =
        listen(ProcessNotification::exportHelperLogs(), [this] { answerLogRequest(); });
    environment_.activity->schedule([this] { runActivity(); });
}

void Agent::stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    const std::pair<std::jthread*, const char*> listeners[] = {
        {&historyListener_, "the scan after a history change"},
        {&notebookListener_, "the scan after a notebook change"},
        {&logRequestListener_, "the answer to a log request"}};
    for (const auto& [listener, handler] : listeners) {
        if (listener->joinable()) {
            noteStopStep(handler);
            listener->request_stop();
            listener->join();
        }
    }
    noteStopStep("the scheduled activity");
    environment_.activity->invalidate();
    // The engine's destruction stops the cloud engine, which cancels its request to the store
    // and publishes its last state update (not saved when saving is suspended).
    noteStopStep("the notebooks' sync engine");
    notebookEngine_.reset();
    noteStopStep("the history's sync engine");
    engine_.reset();
    noteStopStep("the database");
    dataService_.reset();
    noteStopStep("");
    // Stopped on request, the agent gives no reason: one an engine gave ended with it.
    if (started_) {
        tellApplication("");
    }
}

void Agent::noteStopStep(std::string step) {
    std::lock_guard lock(stopStepMutex_);
    stopStep_ = std::move(step);
}

std::string Agent::stopWaitingFor() const {
    std::lock_guard lock(stopStepMutex_);
    return stopStep_.empty() ? "nothing" : stopStep_;
}

void Agent::noteStopped(const void* engine, const std::string& reason) {
    std::lock_guard lock(stoppedMutex_);
    if (startFailed_) {
        return;
    }
    if (reason.empty()) {
        stoppedReasons_.erase(engine);
    } else {
        stoppedReasons_[engine] = reason;
    }
    tellApplicationLocked(stoppedReasons_.empty() ? "" : stoppedReasons_.begin()->second);
}

void Agent::tellApplication(const std::string& reason) {
    std::lock_guard lock(stoppedMutex_);
    tellApplicationLocked(reason);
}

void Agent::tellApplicationLocked(const std::string& reason) {
    if (toldReason_ == reason) {
        return;
    }
    toldReason_ = reason;
    try {
        agentSyncStatus::write(environment_.env->containerDirectory(), reason);
    } catch (const std::exception& error) {
        Logger::application().error("cannot tell the application whether sync goes on: {}",
                                    Public(error.what()));
    }
}

void Agent::runActivity() {
    if (terminating_) {
        return;
    }
    if (isCurrentVersionRunning(bundleExecutable_, environment_.runningExecutable) == false) {
        Logger::application().notice(
            "it seems like current version is not running anymore, terminating");
        terminating_ = true;
        if (environment_.terminate) {
            environment_.terminate();
        }
        return;
    }
    Logger::application().debug("scheduled background activity");
    scan();
    scanNotebooks();
    Logger::application().debug("scheduled background activity completed");
}

void Agent::scan() {
    // No failure may end a listener or the activity.
    try {
        environment_.scan(*engine_);
    } catch (const std::exception& error) {
        Logger::application().error("failed to scan for local changes: {}", Public(error.what()));
    }
}

void Agent::scanNotebooks() {
    if (notebookEngine_) {
        notebookEngine_->scanForLocalChanges();
    }
}

void Agent::answerLogRequest() {
    try {
        if (environment_.answerLogRequest) {
            environment_.answerLogRequest();
        } else {
            HelperLogs::answerRequest(*environment_.env);
        }
    } catch (const std::exception& error) {
        Logger::application().error("failed to answer the log request: {}", Public(error.what()));
    }
}

}  // namespace korvane::background
