#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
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
    // opened or migrated), the engine, the two listeners, the activity. Called once.
    void start();

    // Stops the listeners and the activity (a running handler finishes first), then the
    // engine, which cancels a running call to the store and publishes a last state update.
    // Calling it again does nothing.
    void stop();

    // The engines, once started.
    KorvaneSyncEngine* engine() const { return engine_.get(); }
    NotebookSyncEngine* notebookEngine() const { return notebookEngine_.get(); }

  private:
    void runActivity();
    void scan();
    void scanNotebooks();
    void answerLogRequest();

    AgentEnvironment environment_;
    std::optional<std::filesystem::path> bundleExecutable_;
    std::shared_ptr<DataService> dataService_;
    std::unique_ptr<KorvaneSyncEngine> engine_;
    std::unique_ptr<NotebookSyncEngine> notebookEngine_;
    std::jthread historyListener_;
    std::jthread notebookListener_;
    std::jthread logRequestListener_;
    std::atomic<bool> terminating_ = false;
    bool stopped_ = false;
};

}  // namespace korvane::background
