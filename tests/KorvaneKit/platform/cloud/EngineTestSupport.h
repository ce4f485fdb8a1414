#pragma once

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "KorvaneKit/platform/cloud/HeldSaveStore.h"
#include "KorvaneKit/platform/cloud/InMemoryStore.h"
#include "KorvaneKit/platform/cloud/KeyedRecords.h"
#include "KorvaneKit/platform/cloud/KeyedStoreReading.h"
#include "KorvaneKit/platform/cloud/SyncEngine.h"
#include "KorvaneKit/platform/cloud/postgres/ServerBackend.h"
#include "support/TemporaryDirectory.h"

namespace korvane::cloud::testing {

inline const RecordZoneID historyZone{"org.korvane.history.v2"};

// A delegate that writes every event to one log, hands out records named after their
// identifiers (cmd = the record name) and lets a test act on events.
class RecordingDelegate final : public SyncEngineDelegate {
  public:
    void handleEvent(const SyncEvent& event, SyncEngine& engine) override {
        {
            std::lock_guard lock(mutex_);
            log_.push_back(describe(event));
            events_.push_back(event);
        }
        if (onEvent) {
            onEvent(event, engine);
        }
        changed_.notify_all();
    }

    std::optional<RecordZoneChangeBatch> nextRecordZoneChangeBatch(
        const SendChangesContext& context, SyncEngine& engine) override {
        if (onBatchRequest) {
            onBatchRequest();
        }
        std::vector<PendingRecordZoneChange> changes;
        for (const auto& change : engine.state().pendingRecordZoneChanges()) {
            if (context.options.scope.contains(change)) {
                changes.push_back(change);
            }
        }
        return RecordZoneChangeBatch::make(changes, [&](const RecordID& id) {
            auto record = provide(id);
            if (!record) {
                engine.state().remove({PendingRecordZoneChange::save(id)});
            }
            return record;
        });
    }

    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::vector<SyncEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The log entries that contain any of `parts`, in order.
    std::vector<std::string> logOf(const std::vector<std::string>& parts) const {
        std::vector<std::string> kept;
        for (const auto& line : log()) {
            for (const auto& part : parts) {
                if (line.find(part) != std::string::npos) {
                    kept.push_back(line);
                    break;
                }
            }
        }
        return kept;
    }
    // Waits (real time, at most `timeout`) until `line` was logged `count` times in all.
    bool waitFor(const std::string& line, size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return static_cast<size_t>(std::count(log_.begin(), log_.end(), line)) >= count;
        });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        log_.clear();
        events_.clear();
    }
    // The latest event of one kind: the engine goes on after the event a test waited for, so
    // its position in the log is not fixed.
    template <typename Event>
    std::optional<Event> last() const {
        std::lock_guard lock(mutex_);
        return lastLocked<Event>();
    }
    std::optional<StateSerialization> lastState() const {
        const auto update = last<event::StateUpdate>();
        return update ? std::optional(update->stateSerialization) : std::nullopt;
    }
    // Waits (real time, at most 10 s) until the latest saved state meets `condition`.
    bool waitForState(const std::function<bool(const StateSerialization&)>& condition) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            const auto update = lastLocked<event::StateUpdate>();
            return update && condition(update->stateSerialization);
        });
    }

    std::function<void(const SyncEvent&, SyncEngine&)> onEvent;
    // Called as the engine asks for a batch, before any record of it is provided.
    std::function<void()> onBatchRequest;
    std::function<std::optional<Record>(const RecordID&)> provide = [](const RecordID& id) {
        return Record{.recordType = "history_encrypted",
                      .recordID = id,
                      .encryptedValues = {{"cmd", id.recordName}}};
    };

  private:
    template <typename Event>
    std::optional<Event> lastLocked() const {
        for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
            if (const auto* found = std::get_if<Event>(&*it)) {
                return *found;
            }
        }
        return std::nullopt;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> log_;
    std::vector<SyncEvent> events_;
};

// One machine's set-up in a temporary folder: config folder, machine id, container, and
// stores from one in-memory cloud ("memory:<name>") or SQLite files ("sqlite:/path").
class Machine {
  public:
    Machine(InMemoryCloud& cloud, Clock& clock, std::string machineID = "machine-1")
        : cloud_(cloud), clock_(clock) {
        std::filesystem::create_directories(directory_.path() / "container");
        std::ofstream(directory_.path() / "machine-id") << machineID << "\n";
    }

    std::filesystem::path configDirectory() const { return directory_.path() / "config"; }

    void useBackend(const std::string& backend) {
        std::filesystem::create_directories(configDirectory());
        std::ofstream(configDirectory() / "cloud.json.new")
            << R"({"backend": ")" << backend << R"("})";
        std::filesystem::rename(configDirectory() / "cloud.json.new",
                                configDirectory() / "cloud.json");
    }
    void signOut() { std::filesystem::remove(configDirectory() / "cloud.json"); }

    CloudEnvironment environment() const {
        CloudEnvironment environment;
        environment.configDirectory = configDirectory();
        environment.machineIDFile = directory_.path() / "machine-id";
        environment.containerDirectory = directory_.path() / "container";
        environment.openStore = [this](const std::string& backend) -> std::unique_ptr<CloudStore> {
            auto store = backend.starts_with("memory:") ? cloud_.connect(backend.substr(7))
                                                        : openBackendWithServers(backend);
            if (saveHold) {
                return std::make_unique<HeldSaveStore>(std::move(store), saveHold);
            }
            return store;
        };
        return environment;
    }

    std::unique_ptr<SyncEngine> start(bool automatic,
                                      const std::optional<StateSerialization>& state = {}) {
        return std::make_unique<SyncEngine>(SyncEngine::Configuration{
            .environment = environment(),
            .stateSerialization = state,
            .delegate = &delegate,
            .automaticallySync = automatic,
            .clock = &clock_,
        });
    }

    RecordingDelegate delegate;
    // For the stores opened afterwards: the save of records they hold back.
    std::shared_ptr<SaveHold> saveHold;

  private:
    InMemoryCloud& cloud_;
    Clock& clock_;
    korvane::testing::TemporaryDirectory directory_;
};

// The account of the in-memory store `store` and its key, as `machine` signed in to it.
inline std::pair<std::string, AccountKey> storeAccount(InMemoryCloud& cloud, const Machine& machine,
                                                       const std::string& store = "shared") {
    return storeAccount(cloud, machine.configDirectory(), store);
}

// The name under which the store keeps `recordID`.
inline RecordID storedID(InMemoryCloud& cloud, const Machine& machine, const RecordID& recordID,
                         const std::string& store = "shared") {
    return keyed::storedID(storeAccount(cloud, machine, store).second, recordID);
}

// The live records of a zone of the store, as the engine's users see them.
inline std::vector<Record> storedRecords(InMemoryCloud& cloud, const Machine& machine,
                                         const RecordZoneID& zone,
                                         const std::string& store = "shared") {
    return storedRecords(cloud, machine.configDirectory(), zone, store);
}

}  // namespace korvane::cloud::testing
