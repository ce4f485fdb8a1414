#pragma once

// A sync engine on a database file of its own, a manual clock, an in-memory cloud that the
// engine signs in to (or a store file or server named instead), and the log lines the engine
// writes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KorvaneKit/platform/cloud/HeldSaveStore.h"
#include "KorvaneKit/platform/cloud/InMemoryStore.h"
#include "KorvaneKit/platform/cloud/KeyedRecords.h"
#include "KorvaneKit/platform/cloud/KeyedStoreReading.h"
#include "KorvaneKit/platform/cloud/postgres/ServerBackend.h"
#include "KorvaneKit/storage/HistoryStoreTestSupport.h"
#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"
#include "support/StandardErrorCapture.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

namespace korvane::cloud {

// Readable failures of comparisons of pending changes.
inline void PrintTo(const PendingRecordZoneChange& change, std::ostream* out) {
    *out << (change.kind == PendingRecordZoneChange::Kind::saveRecord ? "save " : "delete ")
         << change.recordID.zoneID.zoneName << "/" << change.recordID.recordName;
}

}  // namespace korvane::cloud

namespace korvane::testing {

class SyncEngineTest : public ::testing::Test {
  protected:
    SyncEngineTest() {
        std::filesystem::create_directories(directory_.path() / "config");
        std::ofstream(directory_.path() / "machine-id") << "machine-1\n";
    }

    // Sets up the account of the in-memory store "shared", which engines made afterwards sign
    // in to. Until then no engine has an account, so none reports events of its own.
    void signIn(const std::string& store = "shared") {
        std::ofstream(directory_.path() / "config" / "cloud.json")
            << R"({"backend": "memory:)" << store << R"("})";
    }

    // Names `backend` (a store file or a PostgreSQL URI, as cloud.json takes them) as the
    // store of the engines made afterwards, in place of the in-memory one.
    void useBackend(const std::string& backend) {
        std::ofstream(directory_.path() / "config" / "cloud.json")
            << nlohmann::json{{"backend", backend}}.dump();
    }

    std::filesystem::path folder() const { return directory_.path(); }

    // A new engine on the fixture's database; the cloud engine it builds is counted and its
    // configuration kept.
    std::unique_ptr<KorvaneSyncEngine> makeEngine(bool automatic = false) {
        return makeEngine(dataService, automatic);
    }
    // The same on another database: another machine of the same account.
    std::unique_ptr<KorvaneSyncEngine> makeEngine(std::shared_ptr<DataService> service,
                                                  bool automatic = false) {
        KorvaneSyncEngineEnvironment environment;
        environment.cloud.configDirectory = directory_.path() / "config";
        environment.cloud.machineIDFile = directory_.path() / "machine-id";
        environment.cloud.containerDirectory = directory_.path();
        environment.cloud.openStore =
            [this](const std::string& backend) -> std::unique_ptr<cloud::CloudStore> {
            if (!backend.starts_with("memory:")) {
                return cloud::openBackendWithServers(backend);
            }
            auto store = cloud.connect(backend.substr(backend.find(':') + 1));
            if (saveHold) {
                return std::make_unique<cloud::testing::HeldSaveStore>(std::move(store), saveHold);
            }
            return store;
        };
        environment.clock = &clock;
        environment.notificationCenter = &notifications;
        environment.makeEngine = [this](cloud::SyncEngine::Configuration configuration) {
            ++enginesBuilt;
            if (beforeEachEvent) {
                forwarders_.push_back(
                    std::make_unique<ForwardingDelegate>(*configuration.delegate, beforeEachEvent));
                configuration.delegate = forwarders_.back().get();
            }
            builtConfiguration = configuration;
            return std::make_unique<cloud::SyncEngine>(std::move(configuration));
        };
        return std::make_unique<KorvaneSyncEngine>(automatic, std::move(service),
                                                   std::move(environment));
    }

    // Rows "row-0001" … with timestamps 1001 …, waiting for upload; those whose number
    // `isTombstone` picks are tombstones.
    void insertRows(int count, int tombstoneEvery = 0) {
        dataService->execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO history (id, cmd, timestamp, deleted) "
            "SELECT printf('row-%04d', i), 'echo ' || i, 1000 + i, "
            "CASE WHEN ? > 0 AND i % ? = 0 THEN 1 ELSE 0 END FROM n",
            {DatabaseValue::fromInt(count), DatabaseValue::fromInt(tombstoneEvery),
             DatabaseValue::fromInt(tombstoneEvery)});
    }

    void markAllUploaded() { dataService->execute("UPDATE history SET uploadedTimestamp = 1"); }

    // The upload mark of the row `id` (none while it waits, or when there is no such row).
    static std::optional<int64_t> uploadMark(DataService& service, const std::string& id) {
        const auto rows = service
                              .execute("SELECT uploadedTimestamp FROM history WHERE id = ?",
                                       {DatabaseValue::fromString(id)})
                              .rows;
        return rows.empty() ? std::nullopt : rows[0][0].number();
    }

    // A second database of its own, as another machine has.
    std::shared_ptr<TestDataService> makeOtherDataService(const std::string& name) {
        return std::make_shared<TestDataService>(directory_.path() / name, env);
    }

    static cloud::RecordID newZone(const std::string& id) {
        return {"history-" + id, KorvaneSyncEngine::zoneID()};
    }
    static cloud::RecordID oldZone(const std::string& id) {
        return {id, KorvaneSyncEngine::oldZoneID()};
    }
    static cloud::PendingRecordZoneChange save(const std::string& id) {
        return cloud::PendingRecordZoneChange::save(newZone(id));
    }
    static cloud::PendingRecordZoneChange deletion(const cloud::RecordID& id) {
        return cloud::PendingRecordZoneChange::remove(id);
    }

    // The records of a zone of the store `store` as the engines see them (under the names they
    // give them), read with the key of the account the fixture's machine signed in to.
    std::vector<cloud::Record> storedRecords(const cloud::RecordZoneID& zone,
                                             const std::string& store = "shared") {
        return cloud::testing::storedRecords(cloud, directory_.path() / "config", zone, store);
    }
    // The name under which the store keeps `recordID`.
    cloud::RecordID storedID(const cloud::RecordID& recordID, const std::string& store = "shared") {
        return cloud::keyed::storedID(storeAccount(store).second, recordID);
    }
    std::pair<std::string, cloud::AccountKey> storeAccount(const std::string& store) {
        return cloud::testing::storeAccount(cloud, directory_.path() / "config", store);
    }

    static void clearPending(cloud::SyncEngine& engine) {
        engine.state().remove(engine.state().pendingRecordZoneChanges());
        engine.state().remove(engine.state().pendingDatabaseChanges());
    }

    // The log lines of the engine's own category written since the fixture was made.
    std::string engineLog() const {
        std::string kept;
        const std::string text = log_.text();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string line = text.substr(start, end - start);
            if (line.find(":KorvaneSyncEngine]") != std::string::npos ||
                line.find(":Application]") != std::string::npos) {
                kept += line + "\n";
            }
            start = end + 1;
        }
        return kept;
    }

  private:
    // Hands each call to the engine's delegate, each event after `before` saw it: a test acts
    // there as another thread may, once the cloud engine is done with what the event reports
    // and before the event is handled.
    class ForwardingDelegate final : public cloud::SyncEngineDelegate {
      public:
        using Before = std::function<void(const cloud::SyncEvent&, cloud::SyncEngine&)>;
        ForwardingDelegate(cloud::SyncEngineDelegate& target, Before before)
            : target_(target), before_(std::move(before)) {}
        void handleEvent(const cloud::SyncEvent& event, cloud::SyncEngine& engine) override {
            before_(event, engine);
            target_.handleEvent(event, engine);
        }
        std::optional<cloud::RecordZoneChangeBatch> nextRecordZoneChangeBatch(
            const cloud::SendChangesContext& context, cloud::SyncEngine& engine) override {
            return target_.nextRecordZoneChangeBatch(context, engine);
        }

      private:
        cloud::SyncEngineDelegate& target_;
        Before before_;
    };

    std::vector<std::unique_ptr<ForwardingDelegate>> forwarders_;
    TemporaryContainer container_;
    TemporaryDirectory directory_;
    ScopedEnvironment logToStandardError_{"KORVANE_LOG_STDERR", "1"};
    StandardErrorCapture log_;

  protected:
    cloud::ManualClock clock;
    cloud::InMemoryCloud cloud{clock};
    InMemoryEnv env;
    NotificationCenter notifications;
    std::shared_ptr<TestDataService> dataService =
        std::make_shared<TestDataService>(directory_.path() / "db.sqlite", env);
    std::atomic<int> enginesBuilt = 0;
    std::optional<cloud::SyncEngine::Configuration> builtConfiguration;
    // For the engines made afterwards: called on the cloud engine's thread before each of its
    // events reaches the engine.
    std::function<void(const cloud::SyncEvent&, cloud::SyncEngine&)> beforeEachEvent;
    // For the stores opened afterwards: the save of records they hold back.
    std::shared_ptr<cloud::testing::SaveHold> saveHold;
};

}  // namespace korvane::testing
