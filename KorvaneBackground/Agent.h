#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "KorvaneBackground/ActivityScheduler.h"
#include "KorvaneBackground/CurrentVersion.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/sync/HelperLogs.h"
#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"
#include "KorvaneKit/sync/engine/NotebookSyncEngine.h"

namespace korvane::background {

// What the agent runs on. The defaults are the real system; tests replace the schedule and
// watch (or hold up) the two handlers.
struct AgentEnvironment {
    // The repeating activity; must outlive the agent.
    ActivityScheduler* activity = nullptr;
    // Reads the path of the running executable (when the agent is made, and again at each
    // activity).
    std::function<std::optional<std::filesystem::path>()> runningExecutable = runningExecutablePath;
    // Asks the process to end (the activity found another version in place); the process
    // then stops the agent as for SIGTERM.
    std::function<void()> terminate;
    // The scan after a history change and at each activity.
    std::function<void(KorvaneSyncEngine&)> scan = [](KorvaneSyncEngine& engine) {
        engine.scanForLocalChanges();
    };
    // The answer to a log request of the application; HelperLogs::answerRequest(*env) when
    // empty.
    std::function<void()> answerLogRequest;
    Env* env = &Env::defaultEnv();
    // The history's engine; the notebooks' engine runs on the same cloud set-up and clock.
    KorvaneSyncEngine::Environment engine = {};
};

// The background agent: opens the shared database, keeps the history's sync engine and the
// notebook store's mirror (data.store beside the database) with automatic syncing for its
// whole life, and reacts to history and notebook changes, to log requests and to its
// repeating activity. Logs under the category "Application".
class Agent {
  public:
    explicit Agent(AgentEnvironment environment);
    // Stops the agent if it is still running.
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // The launch sequence: the data service (throws its error when the database cannot be
    // opened or migrated), the engine, the two listeners, the activity. Called once. A failure
    // is also left for the application as the reason why sync cannot go on
    // (agentSyncStatus), which an agent that starts replaces with what its engines find.
    void start();

    // Stops the listeners and the activity (a running handler finishes first), then the
    // engine, which cancels a running call to the store and publishes a last state update;
    // then takes back a reason it gave the application. Calling it again does nothing.
    void stop();

    // What a stop under way waits for now, for a stop that takes too long to say what it gave
    // up on; any thread may ask.
    std::string stopWaitingFor() const;

    // The engines, once started.
    KorvaneSyncEngine* engine() const { return engine_.get(); }
    NotebookSyncEngine* notebookEngine() const { return notebookEngine_.get(); }

  private:
    void startServices();
    void runActivity();
    void scan();
    void scanNotebooks();
    void answerLogRequest();
    // Notes whether `engine` can sync (`reason` empty) or not, and tells the application the
    // reason of one engine that cannot, or that both can.
    void noteStopped(const void* engine, const std::string& reason);
    void tellApplication(const std::string& reason);
    void tellApplicationLocked(const std::string& reason);  // stoppedMutex_ held
    void noteStopStep(std::string step);

    AgentEnvironment environment_;
    std::optional<std::filesystem::path> bundleExecutable_;
    std::shared_ptr<DataService> dataService_;
    std::unique_ptr<KorvaneSyncEngine> engine_;
    std::unique_ptr<NotebookSyncEngine> notebookEngine_;
    std::jthread historyListener_;
    std::jthread notebookListener_;
    std::jthread logRequestListener_;
    std::atomic<bool> terminating_ = false;
    bool started_ = false;
    bool startFailed_ = false;  // guarded by stoppedMutex_
    bool stopped_ = false;
    mutable std::mutex stopStepMutex_;
    std::string stopStep_;  // guarded by stopStepMutex_
    std::mutex stoppedMutex_;
    std::map<const void*, std::string> stoppedReasons_;
    std::optional<std::string> toldReason_;
};

}  // namespace korvane::background
